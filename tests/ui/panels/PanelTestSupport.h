// Shared helpers of the panel tests: the application object on the
// offscreen platform, and a check that a shown widget's children are laid
// out without cutting or overlapping each other.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QString>

namespace qnb::test {

inline void EnsureApp() {
  static int argc = 1;
  static char name[] = "qnb_tests_ui";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// The visible controls directly laid out in a panel or a group inside it.
inline QList<QWidget*> LaidOutControls(QWidget* root) {
  QList<QWidget*> controls;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(root)) continue;
    if (qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QComboBox*>(w) ||
        qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QSlider*>(w) ||
        (qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractSpinBox*>(w->parentWidget())) ||
        qobject_cast<QGroupBox*>(w) || w->inherits("qnb::TPanelImage"))
      controls << w;
  }
  return controls;
}

// Every control gets at least its minimum size (a word-wrapped label the
// height its text needs at its width), lies inside its parent, and no two
// controls of one parent overlap.
inline void ExpectCleanLayout(QWidget* root) {
  const QList<QWidget*> controls = LaidOutControls(root);
  ASSERT_FALSE(controls.isEmpty());
  for (QWidget* w : controls) {
    const QString name = w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
    const QSize min = w->minimumSizeHint();
    auto* label = qobject_cast<QLabel*>(w);
    if (label && label->wordWrap()) {
      EXPECT_GE(w->height(), label->heightForWidth(w->width())) << name.toStdString();
    } else {
      EXPECT_GE(w->width(), min.width()) << name.toStdString() << " cut off";
      EXPECT_GE(w->height(), min.height()) << name.toStdString() << " cut off";
    }
    EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()))
        << name.toStdString() << " outside its parent";
  }
  for (QWidget* a : controls)
    for (QWidget* b : controls)
      if (a < b && a->parentWidget() == b->parentWidget()) {
        EXPECT_FALSE(a->geometry().intersects(b->geometry()))
            << a->objectName().toStdString() << " overlaps " << b->objectName().toStdString();
      }
}

// Writes the widget's picture into the build folder for a look by eye.
inline void SavePicture(QWidget* w, const QString& fileName) {
  const QString path = QStringLiteral(QNB_BINARY_DIR "/") + fileName;
  EXPECT_TRUE(w->grab().save(path)) << path.toStdString();
}

}  // namespace qnb::test
