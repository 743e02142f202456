#include <gtest/gtest.h>

#include <QRegularExpression>

#include "engine/SourceTypes.h"
#include "ui/OpenDialogFilters.h"

namespace {

// Every pattern a filter offers names a source the program takes, and the
// first filter offers them all.
TEST(OpenDialogFilters, EveryPatternIsAnAcceptedSourceAndTheFirstHasThemAll) {
  const QStringList filters = qnb::OpenDialogFilters();
  ASSERT_GE(filters.size(), 3);
  const QRegularExpression patterns(QStringLiteral("\\((.*)\\)$"));
  for (const QString& filter : filters) {
    const QRegularExpressionMatch match = patterns.match(filter);
    ASSERT_TRUE(match.hasMatch()) << filter.toStdString();
    for (const QString& pattern : match.captured(1).split(QLatin1Char(' '))) {
      EXPECT_TRUE(pattern.startsWith(QStringLiteral("*."))) << pattern.toStdString();
      EXPECT_TRUE(qnb::IsAcceptedSource(("a" + pattern.mid(1)).toStdString()))
          << pattern.toStdString() << " in " << filter.toStdString();
    }
  }
  for (const qnb::TSourceType& type : qnb::SourceTypes())
    EXPECT_TRUE(filters[0].contains(QStringLiteral("*.%1 ").arg(QLatin1String(type.Extension)),
                                    Qt::CaseSensitive) ||
                filters[0].contains(QStringLiteral("*.%1)").arg(QLatin1String(type.Extension))))
        << type.Extension;
}

}  // namespace
