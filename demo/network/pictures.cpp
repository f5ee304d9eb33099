// The demo's pictures, drawn here: gradients, hills and stars for the heroes and the news, and a small pixel
// face for the player's head. No text is drawn, so no font is needed and no application object either.
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <stdexcept>

#include <fmt/format.h>

#include "network.hpp"

namespace qm::demo {

namespace {

void save(const QImage& image, const std::filesystem::path& file) {
    // Qt reports a failed write only by returning false; the exception ends `draw_pictures` there,
    // with the earlier pictures left on disk.
    if (!image.save(QString::fromStdString(file.string()), "PNG"))
        throw std::runtime_error("could not write the picture " + file.string());
}

// A landscape: a sky in two colours, a glow, stars, and three rows of hills.
QImage landscape(int w, int h, QColor top, QColor bottom, QColor hills, unsigned seed) {
    // A new QImage holds uninitialised pixels, so the opaque sky fill has to come first and cover
    // them all. The size must be at least 8 by 2: w / 8 is a loop step and h / 2 a divisor.
    QImage image(w, h, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, top);
    sky.setColorAt(1, bottom);
    p.fillRect(image.rect(), sky);
    QRadialGradient glow(w * 0.7, h * 0.35, h * 0.5);
    glow.setColorAt(0, QColor(255, 255, 255, 90));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(image.rect(), glow);
    // The numbers follow from `seed` alone, in unsigned arithmetic that wraps. Stars and hills
    // share one sequence, so an extra call for a star changes the hills as well.
    unsigned state = seed * 2654435761u + 1;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 60; ++i) {
        p.setBrush(QColor(255, 255, 255, 80 + static_cast<int>(next() % 150)));
        const double r = 0.8 + (next() % 20) / 10.0;
        p.drawEllipse(QPointF(next() % w, next() % (h / 2)), r, r);
    }
    // Rows are painted back to front, each over the one before. At h = 540 their bases lie at 324,
    // 388.8 and 453.6, and the factors 100, 140 and 180 leave the first colour as given and darken
    // the nearer ones.
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath path;
        const double base = h * (0.6 + 0.12 * layer);
        path.moveTo(0, h);
        path.lineTo(0, base);
        // At w = 960 the step is 120, and the last hill runs from 960 to 1080, so the outline
        // closes outside the picture. The curve's top rises half as far as its control point,
        // which is 30 to 79 above the base.
        for (int x = 0; x <= w; x += w / 8) path.quadTo(x + w / 16.0, base - 30 - next() % 50, x + w / 8.0, base);
        path.lineTo(w, h);
        path.closeSubpath();
        p.setBrush(hills.darker(100 + 40 * layer));
        p.drawPath(path);
    }
    return image;
}

QImage head() {
    // 8 × 8 pixels of a face, scaled up without smoothing as a game's head picture would be.
    static const char* rows[] = {"hhhhhhhh", "hhhhhhhh", "hssssssh", "seesseeS", "ssssssss", "ssmmmmss",
                                 "ssssssss", "ssssssss"};
    QImage small(8, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            QColor c;
            // Case matters: 's' takes the default skin tone, 'S' the darker one.
            switch (rows[y][x]) {
                case 'h': c = QColor(0x4A, 0x2F, 0x1C); break;
                case 'e': c = QColor(0x2B, 0x6C, 0xE0); break;
                case 'm': c = QColor(0x8A, 0x3B, 0x2E); break;
                case 'S': c = QColor(0xC9, 0x95, 0x6E); break;
                default: c = QColor(0xE0, 0xAC, 0x82); break;
            }
            small.setPixelColor(x, y, c);
        }
    }
    return small.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

}  // namespace

void draw_pictures(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    save(landscape(960, 540, QColor(0x1B, 0x10, 0x4A), QColor(0x7C, 0x5C, 0xFF), QColor(0x2A, 0x1F, 0x5C), 1),
         folder / "hero-magic-north.png");
    save(landscape(960, 540, QColor(0x0B, 0x24, 0x1A), QColor(0x6F, 0xB5, 0x8E), QColor(0x14, 0x3D, 0x2A), 2),
         folder / "hero-taiga-survival.png");
    save(landscape(960, 540, QColor(0x0E, 0x3A, 0x5C), QColor(0xBF, 0xE8, 0xFF), QColor(0x5A, 0x8F, 0xB0), 3),
         folder / "hero-sky-isles.png");
    static const QColor tops[] = {QColor(0x3A, 0x1C, 0x5A), QColor(0x5C, 0x1C, 0x2A), QColor(0x12, 0x3A, 0x4A),
                                  QColor(0x2A, 0x3A, 0x12)};
    // Pictures 1 and 5 share tops[1], and 4 and 8 share tops[0]; the seeds 11 to 18 still give
    // each its own stars and hills.
    for (int i = 1; i <= 8; ++i) {
        const QColor top = tops[i % 4];
        save(landscape(640, 360, top, top.lighter(220), top.darker(150), 10u + i), folder / fmt::format("news-{}.png", i));
    }
    save(head(), folder / "head.png");
}

}  // namespace qm::demo
