// Prints the text on the X clipboard of the display in DISPLAY (the CLIPBOARD selection), as a paste would get
// it, then ends; exit code 1 when the clipboard holds no text.
#include <QClipboard>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QByteArray text = QGuiApplication::clipboard()->text(QClipboard::Clipboard).toUtf8();
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    return text.isEmpty() ? 1 : 0;
}
