/*
 * Paints a small image in one colour and encodes it as PNG in memory, without touching a file.
 */
#include "app/backend_jobs.hpp"

#include <QBuffer>
#include <QImage>

namespace qm::test {

std::string png_picture() {
    QImage image(8, 8, QImage::Format_RGBA8888);
    image.fill(QColor(40, 160, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

}  // namespace qm::test
