/*
 * Receives Qt's messages through its process-wide handler and passes them to the launcher's log.
 * The handler asks qt_record for the target and level, then logs the text under them.
 */
#include "app/runtime/qt_log.hpp"

#include <QString>
#include <QtGlobal>

namespace qm::app {

namespace {

void write(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Qt's category pointer can be null, and a string_view must not be made from that; the empty
    // text becomes "qt" in qt_record.
    const auto record = qt_record(context.category ? context.category : "", int(type));
    const log::Logger logger(record.target);
    // Testing the level first spares filtered messages the conversion of their text.
    if (logger.enabled(record.level)) logger.log(record.level, text.toStdString());
    // After a fatal message Qt ends the process itself.
}

}  // namespace

QtRecord qt_record(std::string_view category, int qt_message_type) {
    std::string target = category.empty() || category == "default" ? "qt" : std::string(category);
    switch (QtMsgType(qt_message_type)) {
        case QtDebugMsg: return {std::move(target), log::Level::Debug};
        case QtInfoMsg: return {std::move(target), log::Level::Info};
        case QtWarningMsg: return {std::move(target), log::Level::Warn};
        case QtCriticalMsg:
        case QtFatalMsg: return {std::move(target), log::Level::Error};
    }
    // A number that matches none of the kinds above is still logged, as a warning.
    return {std::move(target), log::Level::Warn};
}

void route_qt_messages() { qInstallMessageHandler(write); }

}  // namespace qm::app
