/*
 * Turns the failures of an update into the text the user reads. The `from` functions sort a system
 * or HTTP error into the Io or Network kind and fix its sentence at once, so text() hands that
 * back unchanged; the remaining kinds get their wording in text() itself. Streaming an error
 * prints this same text.
 */
#include "updater/records.hpp"

#include <fmt/format.h>

#include <ostream>

#include "net/status.hpp"

namespace qm::updater {

std::ostream& operator<<(std::ostream& os, const UpdateInfo& info) {
    return os << "UpdateInfo { url: \"" << info.url << "\", md5: \"" << info.md5 << "\", size: " << info.size << " }";
}

std::string status_returned(long status) { return fmt::format("Сервер вернул статус HTTP {}", http::status_text(status)); }

UpdateError UpdateError::from(const std::error_code& error) {
    // The comparison is with a portable condition, so Linux's EACCES and Windows' own
    // access-denied code both match.
    if (error == std::errc::permission_denied)
        return io("Файл обновления временно заблокирован системой или антивирусом. Подождите пару секунд и повторите "
                  "запуск");
    return io(fmt::format("Ошибка записи файла: {}", error.message()));
}

UpdateError UpdateError::from(const http::Error& error) {
    switch (error.kind) {
        case http::ErrorKind::Timeout:
            return network("Превышено время ожидания ответа сервера. Проверьте интернет-соединение");
        case http::ErrorKind::Connect:
            return network("Не удалось подключиться к серверу обновлений. Проверьте подключение к сети");
        default:
            break;
    }
    // A failure after a successful head (a body that broke off) is no error of the status.
    if (error.status != 0 && (error.status < 200 || error.status > 299)) return from_status(error.status);
    // Taken with status 0 or 2xx: a 200 whose body broke off is told by the HTTP layer's text, not
    // as a returned status.
    return network(fmt::format("Ошибка сетевого соединения: {}", error.text));
}

UpdateError UpdateError::from_status(long status) {
    if (status == 401 || status == 403)
        return network("Сервер временно отклонил запрос на скачивание. Попробуйте повторить попытку позже");
    return network(status_returned(status));
}

std::string UpdateError::text() const {
    switch (kind_) {
        case Kind::Io:
        case Kind::Network: return first_;
        case Kind::MissingChecksum: return "Файл на сервере не вернул контрольную сумму";
        case Kind::ChecksumMismatch:
            return fmt::format("Контрольная сумма файла не совпадает (ожидалось: {}, получено: {})", first_, second_);
        case Kind::HealthCheckFailed:
            return "Проверка новой версии не удалась: файл повреждён или временно заблокирован";
        case Kind::ExePathUnknown: return "Не удалось определить путь к запущенному файлу лаунчера";
    }
    // Each kind has returned above; only a value outside the enumeration gets here.
    return {};
}

std::ostream& operator<<(std::ostream& os, const UpdateError& error) { return os << error.text(); }

}  // namespace qm::updater
