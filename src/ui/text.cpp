#include "ui/text.hpp"

#include <QImage>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextOption>
#include <cmath>
#include <functional>

#include "ui/sweep.hpp"

namespace qm::ui {

const QPaintDevice& measure_device() {
    static QImage device = [] {
        QImage d(1, 1, QImage::Format_ARGB32_Premultiplied);
        d.setDotsPerMeterX(2835);  // 72 dpi once rounded
        d.setDotsPerMeterY(2835);
        return d;
    }();
    return device;
}

namespace {

// Explicit line breaks become line separators, the only break QTextLayout honours inside one paragraph.
QString prepare(std::string_view utf8) {
    QString s = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    s.remove(QChar(u'\r'));
    s.replace(QChar(u'\n'), QChar::LineSeparator);
    return s;
}

QTextOption::WrapMode wrap_mode(Wrapping w) {
    switch (w) {
        case Wrapping::None: return QTextOption::NoWrap;
        case Wrapping::Word: return QTextOption::WordWrap;
        case Wrapping::Glyph: return QTextOption::WrapAnywhere;
        case Wrapping::WordOrGlyph: break;
    }
    return QTextOption::WrapAtWordBoundaryOrAnywhere;
}

template <class T>
void mix(std::size_t& seed, const T& v) {
    seed ^= std::hash<T>{}(v) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

void mix_font(std::size_t& seed, const Font& f) {
    mix(seed, f.family);
    mix(seed, int(f.weight));
    mix(seed, int(f.style));
}

}  // namespace

QColor to_qcolor(Color c) {
    auto clamp = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    return QColor::fromRgbF(clamp(c.r), clamp(c.g), clamp(c.b), clamp(c.a));
}

QFont make_font(const Font& font, float size) {
    QFont f;
    auto q = [](std::string_view family) { return QString::fromUtf8(family.data(), qsizetype(family.size())); };
    f.setFamilies({q(font.family), q(SYMBOL_FAMILY), q(SYMBOL_SERIF_FAMILY), q(EMOJI_FAMILY)});
    f.setPointSizeF(std::max(size, 0.1f));
    f.setWeight(QFont::Weight(int(font.weight)));
    f.setItalic(font.style == FontStyle::Italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    int strategy = QFont::PreferAntialias;
    if (font.family == MONOSPACE_FAMILY) strategy |= QFont::PreferNoShaping;
    f.setStyleStrategy(QFont::StyleStrategy(strategy));
    return f;
}

Paragraph::Paragraph(const TextNode& text, float max_width) {
    float size = text.text_size();
    layout_.setFont(QFont(make_font(text.font, size), &measure_device()));

    QString all;
    if (text.spans.empty()) {
        all = prepare(text.content);
    } else {
        QList<QTextLayout::FormatRange> formats;
        for (const auto& span : text.spans) {
            QString part = prepare(span.text);
            QTextLayout::FormatRange range;
            range.start = int(all.size());
            range.length = int(part.size());
            range.format.setFont(make_font(span.font.value_or(text.font), span.size.value_or(size)),
                                 QTextCharFormat::FontPropertiesAll);
            if (span.color) range.format.setForeground(to_qcolor(*span.color));
            if (span.underline) range.format.setFontUnderline(true);
            if (span.strikethrough) range.format.setFontStrikeOut(true);
            formats.push_back(range);
            all += part;
        }
        layout_.setFormats(formats);
    }
    layout_.setText(all);

    QTextOption option;
    option.setWrapMode(wrap_mode(text.wrapping));
    option.setUseDesignMetrics(true);  // unrounded advances: the same breaks at every scale
    layout_.setTextOption(option);

    line_height_ = text.line_height.to_pixels(size);
    bool unbounded = text.wrapping == Wrapping::None || !std::isfinite(max_width);
    float limit = unbounded ? 1e6f : std::max(max_width, 0.0f);
    float y = 0;
    float widest = 0;
    layout_.beginLayout();
    for (;;) {
        QTextLine line = layout_.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(limit);
        // The glyphs sit in the middle of their line box, whatever the line height.
        float glyphs = float(line.ascent() + line.descent());
        line.setPosition(QPointF(0, y + (line_height_ - glyphs) / 2));
        float w = float(line.naturalTextWidth());
        line_widths_.push_back(w);
        widest = std::max(widest, w);
        y += line_height_;
    }
    layout_.endLayout();
    size_ = {widest, y};
}

void Paragraph::draw(QPainter& painter, Rect bounds, Align align_x, Align align_y, const QColor& color) const {
    float dy = align_offset(align_y, bounds.height - size_.height);
    painter.setPen(color);
    // Baselines go on whole device pixels: the raster and OpenGL engines round fractional ones differently,
    // and a glyph run between two rows blurs.
    const QTransform t = painter.deviceTransform();
    const bool snap = t.type() <= QTransform::TxScale && t.m22() > 0;
    for (int i = 0; i < layout_.lineCount(); ++i) {
        const QTextLine line = layout_.lineAt(i);
        QPointF pos(bounds.x + align_offset(align_x, bounds.width - line_widths_[std::size_t(i)]), bounds.y + dy);
        if (snap) {
            const qreal baseline = (pos.y() + line.y() + line.ascent()) * t.m22() + t.dy();
            pos.ry() += (std::round(baseline) - baseline) / t.m22();
        }
        line.draw(&painter, pos);
    }
}

float Paragraph::cursor_x(int position) const {
    if (layout_.lineCount() == 0) return 0;
    return float(layout_.lineAt(0).cursorToX(std::clamp(position, 0, int(layout_.text().size()))));
}

std::size_t TextCache::KeyHash::operator()(const Key& k) const {
    std::size_t seed = 0;
    mix(seed, k.content);
    for (const auto& s : k.spans) {
        mix(seed, s.text);
        if (s.size) mix(seed, *s.size);
        if (s.font) mix_font(seed, *s.font);
        if (s.color) mix(seed, s.color->r + 3 * s.color->g + 7 * s.color->b + 11 * s.color->a);
    }
    mix(seed, k.size);
    mix_font(seed, k.font);
    mix(seed, k.line_height.value);
    mix(seed, int(k.wrapping));
    mix(seed, k.max_width);
    return seed;
}

std::shared_ptr<const Paragraph> TextCache::get(const TextNode& text, float max_width) {
    // Text that does not wrap has the same lines at every width: one entry serves them all.
    if (text.wrapping == Wrapping::None || !std::isfinite(max_width)) max_width = UNBOUNDED;
    Key key{text.content, text.spans, text.text_size(), text.font, text.line_height, text.wrapping, max_width};
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        it->second.used = true;
        return it->second.paragraph;
    }
    auto paragraph = std::make_shared<const Paragraph>(text, max_width);
    entries_.emplace(std::move(key), Entry{paragraph, true});
    return paragraph;
}

float TextCache::line_height(const std::shared_ptr<const std::string>& line, const TextNode& look, float max_width) {
    const LineLook wanted{look.text_size(), look.font, look.line_height, look.wrapping, max_width};
    LineEntry& entry = lines_[line.get()];
    entry.used = true;
    if (entry.line == line && entry.look == wanted) return entry.height;
    entry.line = line;
    entry.look = wanted;
    if (fits_one_row(*line, wanted.font, wanted.size, max_width)) {
        entry.height = wanted.line_height.to_pixels(wanted.size);
    } else {
        TextNode text = look;
        text.content = *line;
        text.spans.clear();
        entry.height = get(text, max_width)->size().height;
    }
    return entry.height;
}

bool fits_one_row(std::string_view line, const Font& font_look, float size, float max_width) {
    // Only an unshaped font (make_font) draws a line as the sum of its characters' own advances: no kerning,
    // no ligatures, no contextual forms.
    if (font_look.family != MONOSPACE_FAMILY) return false;
    if (!std::isfinite(max_width)) return true;
    constexpr char32_t MEASURED = 0x500;
    // A tab reaches the next tab stop, at most this far (QTextOption's default distance).
    const float tab = float(QTextOption().tabStopDistance());
    // Advances of the characters below U+0500 (Latin, Greek, Cyrillic) per font and size; negative: not
    // measured yet. Fonts are loaded once at start, so what is measured stays true.
    static thread_local std::unordered_map<std::string, std::vector<float>> measured;
    std::string font_key(font_look.family);
    font_key += char('0' + int(font_look.weight) / 100);
    font_key += char('0' + int(font_look.style));
    font_key.append(reinterpret_cast<const char*>(&size), sizeof size);
    std::vector<float>& advances = measured[font_key];
    if (advances.empty()) advances.assign(MEASURED, -1);
    const QFont font(make_font(font_look, size), &measure_device());
    // Each advance is rounded up, and the total is kept a pixel below the width, so no rounding inside
    // Qt's layout can make a line that passes here wrap.
    float total = 1;
    for (std::size_t i = 0; i < line.size();) {
        const auto lead = static_cast<unsigned char>(line[i]);
        char32_t c = lead;
        if (lead >= 0x80) {
            const auto next = i + 1 < line.size() ? static_cast<unsigned char>(line[i + 1]) : 0;
            if ((lead >> 5) != 0x6 || (next & 0xC0) != 0x80) return false;  // beyond U+07FF, or not UTF-8
            c = char32_t(lead & 0x1F) << 6 | char32_t(next & 0x3F);
            if (c < 0x80) return false;  // an overlong form, which Qt decodes as a replacement character
            i += 2;
        } else {
            ++i;
        }
        if (c == U'\t') {
            total += tab;
        } else if (c < 0x20 || c == 0x7F || c >= MEASURED) {
            return false;  // control characters and the rest: measured by shaping
        } else {
            float& a = advances[c];
            if (a < 0) {
                QTextLayout probe(QString(QChar(char16_t(c))), font, &measure_device());
                QTextOption option;
                option.setUseDesignMetrics(true);
                probe.setTextOption(option);
                probe.beginLayout();
                QTextLine l = probe.createLine();
                l.setLineWidth(1e6);
                probe.endLayout();
                a = std::ceil(float(l.naturalTextWidth()) * 64) / 64;
            }
            total += a;
        }
        if (total >= max_width) return false;
    }
    return true;
}

void TextCache::trim() {
    sweep_unused(entries_);
    sweep_unused(lines_);
}

}  // namespace qm::ui
