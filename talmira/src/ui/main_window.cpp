// Main window and its menu. Every action carries its command id as its object name.
#include "main_window.h"

#include <algorithm>

#include <QActionGroup>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>

#include "about_dialog.h"
#include "app_strings.h"
#include "controls_dialog.h"
#include "format_dialog.h"
#include "panel_text.h"
#include "place_dialog.h"
#include "window_fit.h"

// The icon lives in this static library's resources, which a program must pull in by name.
static void InitResources() { Q_INIT_RESOURCE(talmira); }

namespace talmira {

using capture::Camera;
using capture::kDualPanelHeight;
using capture::kDualPanelWidth;
using capture::kFaceCamera;
using capture::kIrisCamera;
using capture::Picture;

namespace {

// Command ids of the menu and accelerators.
enum Command {
  kAbout = 104,
  kExit = 105,
  kIrisCameraCommand = 32783,
  kFaceCameraCommand = 32784,
  kControls = 32806,
  kFormatAndRes = 32807,
  kLoadDefaults = 32811,
  kSaveIsoRecords = 32812,
};

QAction* AddCommand(QMenu* menu, Command id, const char* text) {
  QAction* action = menu->addAction(QString::fromUtf8(text));
  action->setObjectName(QString::number(id));
  return action;
}

}  // namespace

// The session takes this window as its view, so Start waits until the image view, the source
// actions and the status labels exist: the view methods use those pointers without a check.
MainWindow::MainWindow(Camera& camera, SettingsStore& store)
    : session_(camera, store, *this), image_(new ImageView(this)) {
  InitResources();
  setObjectName("MIRAWND");
  setWindowTitle(kWindowTitle);
  setWindowIcon(QIcon(":/talmira.svg"));
  setCentralWidget(image_);
  BuildMenu();
  BuildStatusBar();
  setGeometry(40, 40, 280, 200);
  // Single shot, because OnTimer sets the wait before each further step itself.
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &MainWindow::OnTimer);

  FitMainWindow(kMinImageWidth, kMinImageHeight);
  started_ = session_.Start();
  // A change here emits toggled, so the handler from BuildMenu writes the same value back into the
  // settings.
  isoRecords_->setChecked(session_.Settings().SaveIsoRecords);  // as loaded
  // After a failed start the timer stays off and no step runs; the caller learns of it through
  // Started().
  if (started_) timer_.start(kStartInterval);
}

void MainWindow::BuildMenu() {
  QMenu* file = menuBar()->addMenu("&File");
  isoRecords_ = AddCommand(file, kSaveIsoRecords, "Save ISO Records");
  isoRecords_->setCheckable(true);
  connect(isoRecords_, &QAction::toggled, this,
          [this](bool on) { session_.Settings().SaveIsoRecords = on; });
  file->addSeparator();
  connect(AddCommand(file, kExit, "E&xit"), &QAction::triggered, this, &QWidget::close);

  QMenu* source = menuBar()->addMenu("Video Source");
  // An action group is exclusive by default, so checking one source unchecks the other.
  auto* sources = new QActionGroup(this);
  irisCamera_ = AddCommand(source, kIrisCameraCommand, "Iris Camera");
  faceCamera_ = AddCommand(source, kFaceCameraCommand, "Face Camera");
  for (QAction* action : {irisCamera_, faceCamera_}) {
    action->setCheckable(true);
    sources->addAction(action);
  }
  // Connected to triggered, which setChecked does not emit: SourceChanged can move the check mark
  // without selecting the source a second time.
  connect(irisCamera_, &QAction::triggered, this, [this] { session_.SelectSource(kIrisCamera); });
  connect(faceCamera_, &QAction::triggered, this, [this] { session_.SelectSource(kFaceCamera); });

  QMenu* settings = menuBar()->addMenu("Camera Settings");
  connect(AddCommand(settings, kFormatAndRes, "Format and Res..."), &QAction::triggered, this,
          &MainWindow::ShowFormatAndResolution);
  connect(AddCommand(settings, kControls, "Controls..."), &QAction::triggered, this,
          &MainWindow::ShowControls);
  connect(AddCommand(settings, kLoadDefaults, "Load Defaults"), &QAction::triggered, this,
          [this] { session_.LoadDefaults(); });

  QMenu* help = menuBar()->addMenu("&Help");
  QAction* about = AddCommand(help, kAbout, "&About ...");
  // On a US keyboard the question mark is Shift with the slash key; the second sequence takes the
  // same key without Shift.
  about->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Question),
                       QKeySequence(Qt::ALT | Qt::Key_Slash)});
  about->setShortcutContext(Qt::ApplicationShortcut);
  connect(about, &QAction::triggered, this, &MainWindow::ShowAbout);
}

void MainWindow::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("111");
  bar->setSizeGripEnabled(true);
  frameRate_ = new QLabel(bar);
  frameRate_->setObjectName("StatusFrameRate");
  // Wide enough for the longest rate text in this font.
  frameRate_->setFixedWidth(fontMetrics().horizontalAdvance(" Frame Rate: 000.0 fps") +
                            2 * fontMetrics().averageCharWidth());
  distance_ = new QLabel(bar);
  distance_->setObjectName("StatusDistance");
  // Texts from the start, so that the bar's height does not change under a fitted picture.
  frameRate_->setText(" ");
  distance_->setText(" ");
  bar->addWidget(frameRate_);
  bar->addWidget(distance_, 1);
}

void MainWindow::OnTimer() {
  if (shutDown_) return;
  // The timer is started again only after TimerStep has returned the next delay in milliseconds,
  // so a slow step postpones the next one and timeouts do not pile up.
  timer_.start(session_.TimerStep());
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // Holding the space bar toggles once; its repeats go on to the base class.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    session_.ToggleStill();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A second close event skips the shutdown. The timer stops first, so that no step follows
  // Shutdown, and the image view then lets go of the picture bits it wraps without a copy.
  if (!shutDown_) {
    shutDown_ = true;
    timer_.stop();
    session_.Shutdown();
    image_->ShowNoCamera();
  }
  event->accept();
}

void MainWindow::ShowAbout() {
  AboutDialog dialog(session_.Identity(), this);
  dialog.exec();
}

// The settings dialogs are modal; the capture timer keeps running under them, so the preview
// shows each change as it is made.
void MainWindow::ShowControls() {
  ControlsEditor editor(session_);
  if (!editor.Open()) return;
  ControlsDialog dialog(editor, this);
  PlaceDialogBeside(&dialog, this);
  dialog.exec();
}

void MainWindow::ShowFormatAndResolution() {
  // Declared before the dialog, which keeps a reference to it, so the editor is destroyed after
  // the dialog.
  FormatEditor editor(session_);
  if (!editor.Open()) return;
  FormatDialog dialog(editor, this);
  PlaceDialogBeside(&dialog, this);
  dialog.exec();
}

void MainWindow::ShowPicture(const Picture* picture) {
  // The view takes the picture before the fit; if the fit then resizes the view, its resizeEvent
  // works out the scroll ranges again. Without a picture, outside dual panel mode, the fit is
  // asked for 0 x 0.
  image_->SetPicture(picture);
  const DisplayMode mode = session_.Mode();
  if (mode == DisplayMode::kDualPanel)
    FitMainWindow(kDualPanelWidth, kDualPanelHeight);
  else
    FitMainWindow(picture ? picture->width : 0, picture ? picture->height : 0);
}

// The bits changed in place, so a repaint is enough: window size and scroll position stay as they
// are.
void MainWindow::FrameReady() { image_->PictureChanged(); }

void MainWindow::ShowNoCamera() { image_->ShowNoCamera(); }

void MainWindow::SetTitle(const char* title) { setWindowTitle(QString::fromUtf8(title)); }

void MainWindow::SetStatus(StatusField field, const std::string& text) {
  QLabel* label = field == StatusField::kFrameRate ? frameRate_ : distance_;
  label->setText(QString::fromStdString(text));
}

void MainWindow::SourceChanged(int32_t source) {
  irisCamera_->setChecked(source == kIrisCamera);
  faceCamera_->setChecked(source == kFaceCamera);
}

void MainWindow::DrawPanelText(Picture& panel, int32_t x, const std::string& text, bool black) {
  DrawTextIntoPanel(panel, x, text, black);
}

void MainWindow::FitMainWindow(int pictureWidth, int pictureHeight) {
  layout()->activate();  // the image window's size must be current, shown or not
  QScreen* screen = this->screen();
  // Without a screen, an area of 1,048,576 pixels a side stands in, far larger than a real one.
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
  const QRect frame = frameGeometry();
  const QSize area = image_->size();
  // Everything around the image area (window frame, menu bar, status bar) counts as one border:
  // the outer frame size less the image area.
  const FitSize fit = FitImageArea({
      pictureWidth,
      pictureHeight,
      frame.left() - available.left(),
      frame.top() - available.top(),
      frame.width() - area.width(),
      frame.height() - area.height(),
      available.width(),
      available.height(),
  });
  // Kept before the menu bar's minimum width is applied, so the real image area can be wider than
  // this.
  fitted_ = QSize(fit.width, fit.height);
  const QSize outerNow = frame.size();
  // Never narrower than the menu bar, whose last menus would otherwise hide behind an arrow.
  const QSize wanted(std::max(frame.width() - area.width() + fit.width,
                              frame.width() - width() + menuBar()->sizeHint().width()),
                     frame.height() - area.height() + fit.height);
  // resize() takes the size without the window frame, so the outer difference is added to it. With
  // a 300 x 300 frame around a 280 x 200 image area, a 640 x 480 fit wants 660 x 580 outside and
  // adds 360 x 280, if the menu bar needs no more width.
  if (wanted != outerNow) resize(size() + (wanted - outerNow));
}

}  // namespace talmira
