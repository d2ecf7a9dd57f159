// The main window: menu, accelerators, status bar and image window, the capture timer that
// drives the session, and the session's view.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include "image_view.h"
#include "session_view.h"
#include "viewer_session.h"

class QAction;

namespace talmira {

class MainWindow : public QMainWindow, public SessionView {
  Q_OBJECT

 public:
  MainWindow(capture::Camera& camera, SettingsStore& store);

  ViewerSession& Session() { return session_; }
  // False when the session could not get its memory at start ("Memory Error").
  bool Started() const { return started_; }
  ImageView* Image() { return image_; }
  // The image area the window was last fitted to (what FitMainWindow asked for).
  QSize FittedImageArea() const { return fitted_; }

  // SessionView
  void ShowPicture(const capture::Picture* picture) override;
  void FrameReady() override;
  void ShowNoCamera() override;
  void SetTitle(const char* title) override;
  void SetStatus(StatusField field, const std::string& text) override;
  void SourceChanged(int32_t source) override;
  void DrawPanelText(capture::Picture& panel, int32_t x, const std::string& text,
                     bool black) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenu();
  void BuildStatusBar();
  void OnTimer();
  void FitMainWindow(int pictureWidth, int pictureHeight);
  void ShowAbout();
  void ShowControls();
  void ShowFormatAndResolution();

  ViewerSession session_;
  ImageView* image_;
  QLabel* frameRate_;
  QLabel* distance_;
  QAction* irisCamera_ = nullptr;
  QAction* faceCamera_ = nullptr;
  QAction* isoRecords_ = nullptr;
  QTimer timer_;
  QSize fitted_;
  bool started_ = false;
  bool shutDown_ = false;
};

}  // namespace talmira
