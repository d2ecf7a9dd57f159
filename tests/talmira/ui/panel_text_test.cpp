// Text drawn into the dual panel's bottom-up bits: inside its band, upright, and never past
// the panel's edges.
#include <QtTest>
#include <algorithm>
#include <vector>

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

  // Widths of the runs of inked columns in the band at column x, left to right: each glyph
  // of a line gives at least one.
  static std::vector<int> InkRuns(const Picture& panel, int x) {
    std::vector<int> runs;
    bool inRun = false;
    for (int column = x; column < x + 300; ++column) {
      bool ink = false;
      for (int y = 450; y < 468; ++y) ink = ink || Row(panel, y)[column] < 128;
      if (ink && !inRun) runs.push_back(0);
      if (ink) ++runs.back();
      inRun = ink;
    }
    return runs;
  }

  // The widest messages the liveness check writes are drawn whole: all three marks at either
  // end, the words between them in a size still readable.
  void longestMessagesFitTheirBandWhole() {
    for (const char* text : {" !!! Vivora detected right eye with 35.8% change !!! ",
                             " !!! Vivora detected right eye with 100.0% change !!! ",
                             " !!! Vivora detected left eye with 88.8% change !!! "}) {
      Picture panel = GreyPanel();
      DrawTextIntoPanel(panel, 184, text, true);
      const std::vector<int> runs = InkRuns(panel, 184);
      QVERIFY2(runs.size() > 30, text);
      const auto mark = [](int width) { return width <= 2; };
      QVERIFY2(std::all_of(runs.begin(), runs.begin() + 3, mark) && !mark(runs[3]), text);
      QVERIFY2(std::all_of(runs.end() - 3, runs.end(), mark) && !mark(runs.end()[-4]), text);
    }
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
