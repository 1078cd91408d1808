#pragma once
// What the protocol test executables share about fields and files: a fixed
// char field filled as a caller fills it, a whole file read back, and a
// working directory of the executable's own, so the log file each handle's
// creation truncates never collides with another test executable running in
// parallel.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <utility>

namespace qxtest {

// The text cut to the field, the rest zeroed: a text as long as the field
// leaves no NUL.
template <size_t N>
void setText(char (&field)[N], const std::string& text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Registered once per executable (gtest owns it): every test runs in a fresh
// temporary directory named after prefix, removed at the end.
class OwnWorkingDirectory : public ::testing::Environment {
public:
    explicit OwnWorkingDirectory(std::string prefix) : m_prefix(std::move(prefix)) {}

    void SetUp() override
    {
        namespace fs = std::filesystem;
        std::random_device random;
        m_dir = fs::temp_directory_path() / (m_prefix + std::to_string(random()));
        fs::create_directories(m_dir);
        m_previous = fs::current_path();
        fs::current_path(m_dir);
    }
    void TearDown() override
    {
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::current_path(m_previous, ignored);
        fs::remove_all(m_dir, ignored);
    }

private:
    std::string m_prefix;
    std::filesystem::path m_dir;
    std::filesystem::path m_previous;
};

} // namespace qxtest
