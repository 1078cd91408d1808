#pragma once
// Points the logger at a fresh temporary file for the life of a test and
// reads back what was written.
#include "framework/base/Logger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

// A file name no other test run (another build lane, for instance) is using.
inline std::string uniqueTempPath(const std::string& tag)
{
    std::random_device rd;
    std::ostringstream name;
    name << testing::TempDir() << "qx_" << tag << '_' << std::hex << rd() << rd() << ".log";
    return name.str();
}

class LogCapture {
public:
    explicit LogCapture(const std::string& tag) : m_path(uniqueTempPath(tag)) { logConfig("logfile", m_path.c_str()); }

    ~LogCapture()
    {
        // A directory cannot be opened as the log file: this closes ours and
        // leaves console-only logging behind.
        logConfig("logfile", testing::TempDir().c_str());
        std::remove(m_path.c_str());
    }

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::string& path() const { return m_path; }

    // The file's bytes, with the text-mode line ends of Windows folded to "\n".
    std::string contents() const { return readFile(m_path); }

    static std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string text;
        text.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
                continue;
            text += raw[i];
        }
        return text;
    }

private:
    std::string m_path;
};
