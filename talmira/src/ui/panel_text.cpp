// Dual panel text.
#include "panel_text.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>

namespace talmira {

using capture::Picture;

namespace {

constexpr int kBandWidth = 300;
constexpr int kBandTop = 450;
constexpr int kBandBottom = 468;
constexpr int kSmallestPixelSize = 6;

// The system's font, made smaller until `line` fits the band whole, a pixel spare at either
// end: a liveness message cut at its edges would lose part of its figure.
QFont FittingFont(const QString& line) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  for (int size = QFontInfo(font).pixelSize(); size > kSmallestPixelSize; --size) {
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(line) <= kBandWidth - 2 &&
        metrics.height() <= kBandBottom - kBandTop)
      break;
    font.setPixelSize(size - 1);
  }
  return font;
}

}  // namespace

void DrawTextIntoPanel(Picture& panel, int32_t x, const std::string& text, bool black) {
  if (panel.format != 6 || !panel.Present() || panel.height < kBandBottom) return;
  QImage band(kBandWidth, kBandBottom - kBandTop, QImage::Format_RGB32);
  {
    QPainter painter(&band);
    const QRect area = band.rect();
    const QString line = QString::fromStdString(text);
    painter.setFont(FittingFont(line));
    painter.setPen(black ? Qt::black : Qt::red);
    painter.setBackground(Qt::white);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.fillRect(area, Qt::white);
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, line);
  }
  const QImage grey = band.convertToFormat(QImage::Format_Grayscale8);
  // Only the columns of the band that lie inside the panel.
  const int first = std::max(0, -x);
  const int last = std::min(kBandWidth, panel.width - x);
  if (first >= last) return;
  for (int row = 0; row < grey.height(); ++row) {
    const int memoryRow = panel.height - 1 - (kBandTop + row);
    uint8_t* to = panel.bits.data() + static_cast<size_t>(memoryRow) * panel.width + x + first;
    std::memcpy(to, grey.constScanLine(row) + first, static_cast<size_t>(last - first));
  }
}

}  // namespace talmira
