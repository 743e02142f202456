#include "common/Settings.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include "Fixtures.h"

namespace {

TEST(ListSettings, ReadTable) {
  const QStringList list = {"Count=12", "count=99", "Flag=1", "Off=0",       "Empty=",
                            "Name=a=b", "Neg=-7",   "Big=5",  "NoEqualsLine"};
  EXPECT_EQ(qnb::ReadSetting(&list, "COUNT", 3), 12);  // first match, case ignored
  EXPECT_EQ(qnb::ReadSetting(&list, "Neg", 3), -7);
  EXPECT_EQ(qnb::ReadSetting(&list, "Missing", 3), 3);
  EXPECT_EQ(qnb::ReadSetting(&list, "Empty", 3), 3);
  EXPECT_EQ(qnb::ReadSetting(&list, "NoEqualsLine", 3), 3);
  EXPECT_TRUE(qnb::ReadSetting(&list, "Flag", false));
  EXPECT_TRUE(qnb::ReadSetting(&list, "Big", false));  // any non-zero integer
  EXPECT_FALSE(qnb::ReadSetting(&list, "Off", true));
  EXPECT_TRUE(qnb::ReadSetting(&list, "Empty", true));
  EXPECT_EQ(qnb::ReadSetting(&list, "Name", "x"), "a=b");
  EXPECT_EQ(qnb::ReadSetting(&list, "Empty", "x"), "x");
}

TEST(ListSettings, MalformedNumbersThrow) {
  for (const char* text : {"abc", "12x", " 12", "0x10", "1.5", "99999999999", "+"}) {
    const QStringList list = {QString("Value=") + text};
    EXPECT_THROW(qnb::ReadSetting(&list, "Value", 1), std::invalid_argument) << text;
    EXPECT_THROW(qnb::ReadSetting(&list, "Value", true), std::invalid_argument) << text;
    EXPECT_EQ(qnb::ReadSetting(&list, "Value", "d"), text);
  }
}

TEST(ListSettings, WriteReplacesOrAppends) {
  QStringList list = {"A=1", "b=old"};
  qnb::WriteSetting(&list, "B", "new");
  qnb::WriteSetting(&list, "C", 42);
  qnb::WriteSetting(&list, "D", true);
  qnb::WriteSetting(&list, "E", false);
  EXPECT_EQ(list, QStringList({"A=1", "B=new", "C=42", "D=1", "E=0"}));
}

TEST(Settings, NeitherStoreGiven) {
  const QStringList* noList = nullptr;
  const QSettings* noStore = nullptr;
  EXPECT_FALSE(qnb::ReadSetting(noList, "X", true));
  EXPECT_EQ(qnb::ReadSetting(noList, "X", 5), 0);
  EXPECT_EQ(qnb::ReadSetting(noList, "X", "d"), "d");
  EXPECT_FALSE(qnb::ReadSetting(noStore, "X", true));
  EXPECT_EQ(qnb::ReadSetting(noStore, "X", 5), 0);
  EXPECT_EQ(qnb::ReadSetting(noStore, "X", "d"), "d");
  qnb::WriteSetting(static_cast<QStringList*>(nullptr), "X", 1);  // does nothing, no crash
  qnb::WriteSetting(static_cast<QSettings*>(nullptr), "X", 1);
}

class StoreSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(dir_.path().string()));
  }
  qnbtest::TempDir dir_;
};

TEST_F(StoreSettings, RoundTripAsStringsInTheUserFile) {
  {
    auto store = qnb::OpenSettingsStore();
    qnb::WriteSetting(store.get(), "StartCtr", 2);
    qnb::WriteSetting(store.get(), "LargeButtons", false);
    qnb::WriteSetting(store.get(), "ShowTips", true);
    qnb::WriteSetting(store.get(), "OpenDir", "/home/u/Music");
  }
  auto store = qnb::OpenSettingsStore();
  EXPECT_TRUE(QFileInfo(store->fileName()).fileName() == "QNB.conf")
      << store->fileName().toStdString();
  EXPECT_TRUE(store->fileName().contains("Halvorix"));
  EXPECT_EQ(store->value("StartCtr").toString(), "2");
  EXPECT_EQ(store->value("LargeButtons").toString(), "0");
  EXPECT_EQ(store->value("ShowTips").toString(), "1");
  EXPECT_EQ(qnb::ReadSetting(store.get(), "StartCtr", 0), 2);
  EXPECT_FALSE(qnb::ReadSetting(store.get(), "LargeButtons", true));
  EXPECT_TRUE(qnb::ReadSetting(store.get(), "ShowTips", false));
  EXPECT_EQ(qnb::ReadSetting(store.get(), "OpenDir", ""), "/home/u/Music");
}

TEST_F(StoreSettings, MissingOrMalformedGiveDefaults) {
  auto store = qnb::OpenSettingsStore();
  store->setValue("Width", "wide");
  store->setValue("Flag", "yes");
  store->setValue("Spaced", " 5");
  store->setValue("On", "7");
  EXPECT_EQ(qnb::ReadSetting(store.get(), "Width", 851), 851);
  EXPECT_EQ(qnb::ReadSetting(store.get(), "Spaced", 3), 3);
  EXPECT_TRUE(qnb::ReadSetting(store.get(), "Flag", true));
  EXPECT_FALSE(qnb::ReadSetting(store.get(), "Flag", false));
  EXPECT_TRUE(qnb::ReadSetting(store.get(), "On", false));
  EXPECT_EQ(qnb::ReadSetting(store.get(), "Missing", 730), 730);
  EXPECT_EQ(qnb::ReadSetting(store.get(), "Missing", "def"), "def");
}

}  // namespace
