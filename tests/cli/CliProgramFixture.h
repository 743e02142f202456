// The built quenbrel-cli as a subprocess, for the tests that run it: its
// exit status, what it printed, the JSON jobs, and a folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Fixtures.h"

namespace qnbtest {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class CliProgram : public ::testing::Test {
 protected:
  struct Result {
    int status = -1;
    std::string out;
    std::string err;
  };

  // A run that has not ended after two minutes is killed (status 124).
  Result Cli(const std::vector<std::string>& args) {
    std::string command = "timeout 120 " + Quoted(QNB_BINARY_DIR "/app/quenbrel-cli");
    for (const std::string& arg : args) command += " " + Quoted(arg);
    const fs::path out = dir / "stdout.txt";
    const fs::path err = dir / "stderr.txt";
    Result r;
    r.status = qnbtest::RunCommand(command + " <&- >" + Quoted(out.string()) + " 2>" +
                                   Quoted(err.string()));
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    fs::remove(out);
    fs::remove(err);
    return r;
  }

  static QJsonArray Jobs(const Result& r) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out << r.err;
    return doc.array();
  }

  static std::string Str(const QJsonObject& job, const char* key) {
    return job[key].toString().toStdString();
  }

  // A copy of a fixture in this test's folder, so results stay apart.
  fs::path Copy(const fs::path& fixture, const std::string& name) {
    fs::create_directories(dir / "in");
    const fs::path copy = dir / "in" / name;
    fs::copy_file(fixture, copy);
    return copy;
  }

  qnbtest::TempDir dir;
};

}  // namespace qnbtest
