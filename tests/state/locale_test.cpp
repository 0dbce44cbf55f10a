// Printed numbers keep the point under a regional format that writes a decimal comma.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "params/number_reading.h"
#include "state/printed_line.h"

namespace ondrel {
namespace {

// Builds de_DE.UTF-8 into a temporary folder with localedef and selects it for numbers.
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("ondrel-locale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        const std::string command = "localedef -i de_DE -f UTF-8 '" + (folder_ / "de_DE.UTF-8").string() +
                                    "' > /dev/null 2>&1";
        ::setenv("LOCPATH", folder_.c_str(), 1);
        if (std::system(command.c_str()) != 0 || !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
            GTEST_SKIP() << "localedef could not build de_DE.UTF-8 (Debian package locales)";
    }
    void TearDown() override {
        std::setlocale(LC_NUMERIC, "C");
        ::unsetenv("LOCPATH");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::filesystem::path folder_;
};

TEST_F(CommaLocale, NumbersArePrintedWithThePointAndReadBack) {
    ASSERT_EQ(userDecimalPoint(), ',');
    EXPECT_EQ(formatNumber(-0.3), "-0.3 ");
    EXPECT_EQ(formatNumber(8.49619904195577e-4), " 8.49619904195577E-04 ");
    EXPECT_EQ(formatBrief(0.005), "0.005");
    EXPECT_EQ(readLeadingNumber(formatNumber(1.0 / 3.0)).value(), 0.333333333333333);
    EXPECT_EQ(readWholeNumber("0,005", userDecimalPoint()).value(), 0.005);
}

}  // namespace
}  // namespace ondrel
