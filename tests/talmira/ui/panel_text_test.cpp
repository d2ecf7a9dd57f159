// Text drawn into the dual panel's bottom-up bits: inside its band, upright, and never past
// the panel's edges.
#include <QtTest>
#include <algorithm>

#include "panel_text.h"

using capture::MakePicture;
using capture::Picture;
using namespace talmira;

class PanelTextTest : public QObject {
  Q_OBJECT

 private:
  static Picture GreyPanel() {
    Picture panel;
    MakePicture(panel, 1292, 488, 6);
    std::fill(panel.bits.begin(), panel.bits.end(), 128);
    return panel;
  }
  // Row `y` from the top of the panel.
  static const uint8_t* Row(const Picture& panel, int y) {
    return panel.bits.data() + static_cast<size_t>(panel.height - 1 - y) * panel.width;
  }

 private slots:
  void lineLandsInItsBandOnWhite() {
    Picture panel = GreyPanel();
    DrawTextIntoPanel(panel, 184, " !!! Vivora detected right eye with 25.0% change !!! ", true);
    int dark = 0;
    for (int y = 0; y < panel.height; ++y) {
      const uint8_t* row = Row(panel, y);
      for (int x = 0; x < panel.width; ++x) {
        const bool inBand = y >= 450 && y < 468 && x >= 184 && x < 484;
        if (!inBand) QCOMPARE(int(row[x]), 128);
        dark += inBand && row[x] < 64;
      }
    }
    QVERIFY(dark > 100);
    QCOMPARE(int(Row(panel, 450)[184]), 255);  // the band's corner is background
  }

  void redTextShowsAsGreyAndStaysInsideThePanel() {
    Picture panel = GreyPanel();
    DrawTextIntoPanel(panel, 1100, " !!! Vivora detected left eye with 9.5% change !!! ", false);
    DrawTextIntoPanel(panel, -250, "left of the panel", false);
    DrawTextIntoPanel(panel, 5000, "far outside", true);
    int red = 0, black = 0;
    for (int y = 450; y < 468; ++y)
      for (int x = 1100; x < 1292; ++x) {
        const int v = Row(panel, y)[x];
        red += v < 200;   // red on the grey ramp: no darker than red's own grey
        black += v < 60;
      }
    QVERIFY(red > 20);
    QCOMPARE(black, 0);
    QCOMPARE(int(Row(panel, 449)[1291]), 128);

    Picture small;
    MakePicture(small, 100, 100, 6);
    DrawTextIntoPanel(small, 0, "too small a panel", true);  // no band: nothing drawn
    QVERIFY(std::all_of(small.bits.begin(), small.bits.end(), [](uint8_t v) { return v == 0; }));
  }
};

QTEST_MAIN(PanelTextTest)
#include "panel_text_test.moc"
