// The scanner must read exactly what `std::istream >> int` / `>> double`
// reads: the same values, the same failures, the same end-of-input state.
// The stream itself is the reference.
#include "number_scanner.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace coopt;

using Read = NumberScanner::Read;

// One step of the reference: what the stream says about the next number.
template <class T>
Read stream_read(std::istringstream& in, T& value) {
  in >> value;
  if (in.fail()) return Read::failed;
  return in.eof() ? Read::ok_at_end : Read::ok;
}

template <class T>
Read scanner_read(NumberScanner& in, T& value) {
  if constexpr (std::is_same_v<T, int>) {
    return in.read_int(value);
  } else {
    return in.read_double(value);
  }
}

// Reads numbers of type T from text with both until the first failure and
// requires the same outcome at every step, values compared bit for bit.
template <class T>
void expect_same_reads(const std::string& text) {
  std::istringstream reference(text);
  NumberScanner scanner{std::string_view(text)};
  for (int step = 0; step < 64; step++) {
    T expected{};
    T actual{};
    const Read want = stream_read(reference, expected);
    const Read got = scanner_read(scanner, actual);
    ASSERT_EQ(static_cast<int>(got), static_cast<int>(want))
        << "text \"" << text << "\" step " << step;
    if (want == Read::failed) return;
    ASSERT_EQ(std::memcmp(&expected, &actual, sizeof(T)), 0)
        << "text \"" << text << "\" step " << step << ": " << expected << " vs " << actual;
    if (want == Read::ok_at_end) return;
  }
}

TEST(NumberScanner, TrickyTextsReadLikeTheStream) {
  const std::vector<std::string> texts = {
      "", " ", "\t\n\v\f\r 5", "5", "5\n", "-0", "+7", "+", "-", "+-3", "-+3",
      "007", "1-2-3", "1.5.25", ".5", "5.", ".", "-.", "-.5e3", "1e", "1e+", "1e-5",
      "1E5", "1e5e3", "1.5e", "e5", "0x1A", "0X10", "0x", "inf", "-inf", "nan", "NaN",
      "infinity", "1e400", "-1e400", "1e-400", "4.9e-324", "2.4e-324", "1e-320",
      "1.7976931348623157e308", "1.7976931348623159e308", "2147483647", "2147483648",
      "-2147483648", "-2147483649", "99999999999999999999", "3.14159 2.71828",
      "0.1 0.2 0.3", "12abc", "1,5", "1_000", "00000000000000000000000001.5",
      "0.000000000000000000000000000000000000000000001", "1e0000000000000000000000005",
      "123456789012345678901234567890", "9007199254740993", "-0.0", "1.e5", ".e5",
      "5 \x01", "\xff", "12\r\n34\r\n",
      // Embedded NUL bytes: a literal would end at the first one, so these
      // are built with their length.
      std::string("1\0" "2", 3), std::string("\0", 1), std::string("-\0" "1", 3),
      std::string("1.5\0" "e3", 6), std::string("7 \0", 3),
  };
  for (const auto& text : texts) {
    expect_same_reads<int>(text);
    expect_same_reads<double>(text);
  }
}

TEST(NumberScanner, RandomTextsReadLikeTheStream) {
  // Short texts over the characters that matter, so that every corner of
  // the number grammar is met many times.
  const std::string alphabet = "0123456789+-.eE \n\txa";
  std::mt19937 random(20261215);
  for (int round = 0; round < 60000; round++) {
    std::string text;
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; i++) text.push_back(alphabet[random() % alphabet.size()]);
    expect_same_reads<int>(text);
    expect_same_reads<double>(text);
  }
}

TEST(NumberScanner, RandomDoublesRoundLikeTheStream) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> exponent(-330, 310);
  std::uniform_int_distribution<int> digit_count(1, 25);
  for (int round = 0; round < 20000; round++) {
    std::string text;
    if (random() % 2) text.push_back('-');
    const int digits = digit_count(random);
    const int point = static_cast<int>(random() % (digits + 1));
    for (int i = 0; i < digits; i++) {
      if (i == point) text.push_back('.');
      text.push_back(static_cast<char>('0' + random() % 10));
    }
    if (random() % 2) {
      text.push_back('e');
      text += std::to_string(exponent(random));
    }
    expect_same_reads<double>(text + " ");
    expect_same_reads<double>(text);
  }
}

TEST(NumberScanner, ShortDecimalsAsTheFilesHoldThemRoundLikeTheStream) {
  // The modified matrix's "%.11f" values, and decimals of every length up
  // to the 19 significant digits that the quick conversion takes, and past
  // it.
  std::mt19937_64 random(11);
  char text[64];
  for (int round = 0; round < 20000; round++) {
    const double magnitude = std::ldexp(static_cast<double>(random() % 1000000), -int(random() % 40));
    const double x = random() % 2 ? -magnitude : magnitude;
    std::snprintf(text, sizeof text, "%.11f", x);
    expect_same_reads<double>(std::string(text) + " ");
    std::snprintf(text, sizeof text, "%.*f", int(random() % 17), x * double(random() % 100000));
    expect_same_reads<double>(std::string(text) + "\n");
    expect_same_reads<double>(std::string(text));
  }
}

// Up to 19 significant digits and a power of ten within 10^+-27 are
// converted without the library, which is only asked where a halfway point
// between two doubles is too close to tell. So: decimals of 16 to 19
// significant digits at and around halfway points (the nearest such
// decimal to one, in every notation), exact halfway points with few digits
// (odd integers above 2^53, halves above 2^52, with a power of ten),
// doubles written with 17 digits as the cost matrices hold them, and
// decimals with many leading zeros but few significant digits.
TEST(NumberScanner, DecimalsNearHalfwayPointsRoundLikeTheStream) {
  std::mt19937_64 random(23);
  char text[128];
  for (int round = 0; round < 20000; round++) {
    const auto bits = (random() & 0x000fffffffffffff) | (1023 - 100 + random() % 200) << 52;
    const double x = std::bit_cast<double>(bits);
    const long double halfway = (static_cast<long double>(x) + std::nextafter(x, HUGE_VAL)) / 2;
    std::snprintf(text, sizeof text, "%.*Le", 15 + static_cast<int>(random() % 4), halfway);
    expect_same_reads<double>(text);
    std::snprintf(text, sizeof text, "%.*Lf ", static_cast<int>(random() % 28), halfway);
    expect_same_reads<double>(text);
    const std::uint64_t odd = (random() >> (random() % 11)) | 1;
    std::snprintf(text, sizeof text, "%llu %llu.5 %llue%d", static_cast<unsigned long long>(odd),
                  static_cast<unsigned long long>(odd >> 11), static_cast<unsigned long long>(odd >> 3),
                  static_cast<int>(random() % 28));
    expect_same_reads<double>(text);
    std::snprintf(text, sizeof text, "%.17g\n-%.17g", x, std::ldexp(x, -static_cast<int>(random() % 64)));
    expect_same_reads<double>(text);
    std::snprintf(text, sizeof text, "0.%0*llu", 19 + static_cast<int>(random() % 12),
                  static_cast<unsigned long long>(random() % 10000000000000000000ull));
    expect_same_reads<double>(text);
  }
}

TEST(NumberScanner, LongTokensAcrossFileChunks) {
  // Numbers that straddle the 1 MiB read chunks of a file.
  char name[] = "/tmp/scanner-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  std::string text(1048570, ' ');
  text += "123.456e1 ";
  text += std::string(2000000, '0') + "42 -7";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  lseek(fd, 0, SEEK_SET);
  NumberScanner scanner(fd);
  double value = 0;
  int whole = 0;
  EXPECT_EQ(scanner.read_double(value), Read::ok);
  EXPECT_EQ(value, 1234.56);
  EXPECT_EQ(scanner.read_int(whole), Read::ok);
  EXPECT_EQ(whole, 42);
  EXPECT_EQ(scanner.read_int(whole), Read::ok_at_end);
  EXPECT_EQ(whole, -7);
  EXPECT_EQ(scanner.read_int(whole), Read::failed);
  close(fd);
  unlink(name);
}

// Every text cut by the end of a read chunk at every place of its grammar
// (in the sign, the digits, at the point, in the exponent and its sign)
// reads as the stream reads it whole. A range is read in 64 KiB chunks.
TEST(NumberScanner, NumbersCutByAChunkAnywhereReadLikeTheStream) {
  constexpr std::size_t RANGE_CHUNK = 1 << 16;
  const char* texts[] = {"-12.50e+3 4", "+.5e-2 4", "7. 4", "1.e5 4", "0.000123E-2 4", "1e 4", "1e+ 4", "1ex 4",
                         "- 4", ". 4", "+x", "12345678901234567890.5 4", "2.5e2147483648 4", "1e-400 4"};
  char name[] = "/tmp/scanner-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  for (const std::string text : texts) {
    for (std::size_t cut = 0; cut <= text.size(); cut++) {
      const std::string content = std::string(RANGE_CHUNK - cut, ' ') + text;
      ASSERT_EQ(pwrite(fd, content.data(), content.size(), 0), static_cast<ssize_t>(content.size()));
      ASSERT_EQ(ftruncate(fd, static_cast<off_t>(content.size())), 0);
      std::istringstream reference(content);
      NumberScanner scanner(fd, 0, static_cast<std::int64_t>(content.size()));
      for (int step = 0; step < 3; step++) {
        double expected = 0;
        double actual = 0;
        const Read want = stream_read(reference, expected);
        ASSERT_EQ(static_cast<int>(scanner.read_double(actual)), static_cast<int>(want))
            << "\"" << text << "\" cut at " << cut << " step " << step;
        if (want == Read::failed) break;
        ASSERT_EQ(std::memcmp(&expected, &actual, sizeof actual), 0) << "\"" << text << "\" cut at " << cut;
        if (want == Read::ok_at_end) break;
      }
    }
  }
  close(fd);
  unlink(name);
}

// What read_separated_doubles must give, from the stream: the whole
// numbers, each set off by white space, up to the end; -1 on anything else.
std::int64_t stream_separated(const std::string& text, std::vector<double>& values) {
  std::istringstream in(text);
  values.clear();
  for (;;) {
    in >> std::ws;
    if (in.eof()) return static_cast<std::int64_t>(values.size());
    double value = 0;
    in >> value;
    if (in.fail()) return -1;
    const int next = in.peek();
    if (next != std::char_traits<char>::eof() && !(next == ' ' || (next >= '\t' && next <= '\r'))) return -1;
    values.push_back(value);
  }
}

void expect_same_separated_reads(NumberScanner& scanner, const std::string& text) {
  std::vector<double> expected;
  const std::int64_t want = stream_separated(text, expected);
  std::vector<double> actual(expected.size() + 64);
  const std::int64_t got = scanner.read_separated_doubles(actual.data(), static_cast<std::int64_t>(actual.size()));
  ASSERT_EQ(got, want) << "text \"" << text.substr(0, 80) << "\"";
  for (std::int64_t i = 0; i < want; i++)
    ASSERT_EQ(std::bit_cast<std::uint64_t>(actual[i]), std::bit_cast<std::uint64_t>(expected[i]))
        << "text \"" << text.substr(0, 80) << "\" value " << i;
}

// Short whole numbers take their own way through the buffer (up to seven
// digits and the white space after them); everything next to them, longer
// runs, points, exponents, signs and bytes that end no number, takes the
// lexer's, and both read as the stream reads.
TEST(NumberScanner, SeparatedNumbersReadLikeTheStream) {
  const std::vector<std::string> texts = {
      "1 2 3", "0 00 007 0000000 ", "1234567 12345678 123456789", "9999999\n8888888\r\n", "12.5 7", "12e3 4",
      "12E3 4", "-12 +13 14", "12x 3", "12\x80 3", "1234567x", "12345678x", "1\t2\v3\f4\r5", "5 ", "  42  ",
      "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", std::string("12\0 3", 5), "3 1e400 2", "7.", "7. 8",
  };
  for (const auto& text : texts) {
    NumberScanner scanner{std::string_view(text)};
    expect_same_separated_reads(scanner, text);
  }
  const std::string alphabet = "0123456789012345678901234567890123456789 \n\t.e-x";
  std::mt19937 random(20270102);
  for (int round = 0; round < 40000; round++) {
    std::string text;
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; i++) text.push_back(alphabet[random() % alphabet.size()]);
    NumberScanner scanner{std::string_view(text)};
    expect_same_separated_reads(scanner, text);
  }
}

// Near the end of a read chunk fewer than eight bytes are left for the
// short numbers' way: numbers of every length at every place before and
// across it read as the stream reads them.
TEST(NumberScanner, SeparatedNumbersAtTheEndOfAChunk) {
  constexpr std::size_t RANGE_CHUNK = 1 << 16;
  char name[] = "/tmp/scanner-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  for (const std::string tail : {"1234567 89 5", "5 1234567", "12345678 1", "3.5 12"}) {
    for (std::size_t cut = 0; cut <= 16; cut++) {
      const std::string content = "7 " + std::string(RANGE_CHUNK - 2 - cut, ' ') + tail;
      ASSERT_EQ(pwrite(fd, content.data(), content.size(), 0), static_cast<ssize_t>(content.size()));
      ASSERT_EQ(ftruncate(fd, static_cast<off_t>(content.size())), 0);
      NumberScanner scanner(fd, 0, static_cast<std::int64_t>(content.size()));
      SCOPED_TRACE(tail + " cut " + std::to_string(cut));
      expect_same_separated_reads(scanner, content);
    }
  }
  close(fd);
  unlink(name);
}

// The marks of long texts count every double read, short whole numbers too.
TEST(NumberScanner, MarksLongTextsAfterShortWholeNumbers) {
  const std::string text = "1 22 333 0.10000000000000001 4 0.29999999999999999";
  NumberScanner in{std::string_view(text)};
  BinaryCells marked;
  in.mark_binary_values(&marked, 100);
  double values[6];
  ASSERT_EQ(in.read_separated_doubles(values, 6), 6);
  for (int i = 0; i < 6; i++) EXPECT_EQ(marked.marked(100 + i), i == 3 || i == 5) << i;
}

}  // namespace

namespace {

// Tokens far longer than any double needs: only their first several hundred
// significant digits decide the value, and the scanner keeps no more than
// that (the rest is folded into one sticky digit), yet the values stay those
// of the stream, which keeps the whole text.
TEST(NumberScanner, GiganticTokensRoundLikeTheStream) {
  // 2^-1074 * (2k+1) / 2 style halfway points written out in full have up
  // to 767 significant digits; the smallest subnormal's halfway point is
  // 2^-1075, and 1 + 2^-53 is the halfway point between 1 and its successor.
  const std::string half_ulp_of_one = "1.00000000000000011102230246251565404236316680908203125";
  const std::string zeros(3000, '0');
  std::string tiny_half = "2.4703282292062327208828439643411068618252990130716238221279284125033775"
                          "3635104375932649918180817996189898282347722858865463328355177969898199"
                          "3873379912";  // a little below 2^-1075: rounds to 0
  const std::vector<std::string> texts = {
      half_ulp_of_one,                          // a tie: to even, 1
      half_ulp_of_one + zeros,                  // still a tie
      half_ulp_of_one + zeros + "1",            // just above: up
      half_ulp_of_one + zeros + "1" + zeros,    // the same, far longer
      "1" + zeros,                              // 1e3000: overflow
      std::string("1").append(300, '0').append(".").append(zeros).append("5"),
      "0." + zeros + "1",                       // 1e-3001: underflow to 0
      "-0." + std::string(320, '0') + "4940656458412465441765687928682213723651" + zeros,
      std::string(5000, '0') + "42.5e-1",
      std::string(5000, '9') + "e-4990",
      "1." + std::string(5000, '9'),           // rounds to 2
      "1e" + std::string(3000, '0') + "7",
      "1e-" + std::string(3000, '9'),
      "0e" + std::string(3000, '9'),
      tiny_half + zeros + "1",
      std::string(2000, '1') + "e-1700",
      "123" + std::string(1000, '4') + "." + std::string(1000, '5') + "e-900 7",
  };
  for (const auto& text : texts) {
    expect_same_reads<double>(text);
    expect_same_reads<double>(text + "\n");
  }
}

TEST(NumberScanner, RandomLongTokensRoundLikeTheStream) {
  // Around the 800 kept digits: a run of random digits of 700 to 900, then
  // maybe a tail of zeros with a last digit, and an exponent.
  std::mt19937 random(99);
  for (int round = 0; round < 300; round++) {
    std::string text = std::to_string(random() % 10);
    const int length = 700 + static_cast<int>(random() % 200);
    const int point = static_cast<int>(random() % (length + 1));
    for (int i = 0; i < length; i++) {
      if (i == point) text.push_back('.');
      // Mostly 9s or 0s, so that the ties and carries that rounding is
      // about come up often.
      const unsigned kind = random() % 4;
      text.push_back(kind == 0 ? '9' : kind == 1 ? '0' : static_cast<char>('0' + random() % 10));
    }
    if (random() % 2) text += std::string(random() % 200, '0') + static_cast<char>('0' + random() % 10);
    text.push_back('e');
    text += std::to_string(static_cast<int>(random() % 1400) - 1000);
    expect_same_reads<double>(text);
  }
}

// Which doubles the scanner marks as read from a text of more than 15
// significant digits (decimal_rule.h), on the fast path and on the slow one
// (a token longer than the fast path looks ahead).
TEST(NumberScanner, MarksTheDoublesOfLongTexts) {
  const std::string zeros(200, '0');
  struct Case {
    std::string text;
    bool marked;
  };
  const std::vector<Case> cases = {
      {"0.3", false},
      {"0.29999999999999999", true},
      {"0.10000000000000001", true},
      {"123456789012345", false},
      {"1234567890123456", true},
      {"-1234567890123456e-3", true},
      {"0.300000000000000000", false},           // trailing zeros
      {"0.000000000000000000001", false},        // leading zeros
      {"1000000000000000000000", false},
      {"100000000000000000001", true},           // 21 digits
      {"12345678901234567890123", true},         // past the 19 kept
      {"0.0000000000000000000000123456789012345", false},
      {std::string("0.3").append(zeros), false},  // the slow path
      {std::string("0.3").append(zeros).append("1"), true},
      {std::string("0.").append(zeros).append("1234567890123456"), true},
      {std::string("0.").append(zeros).append("123456789012345"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const std::string text = std::string("1 ").append(c.text).append(" 2");
    NumberScanner in{std::string_view(text)};
    BinaryCells marked;
    int ignored = 0;
    ASSERT_EQ(in.read_int(ignored), Read::ok);  // ints are not counted
    in.mark_binary_values(&marked, 10);
    double value = 0.0;
    ASSERT_EQ(in.read_double(value), Read::ok);
    ASSERT_EQ(in.read_double(value), Read::ok_at_end);
    EXPECT_EQ(marked.marked(10), c.marked);
    EXPECT_FALSE(marked.marked(11));
    EXPECT_EQ(marked.empty(), !c.marked);  // nothing held for short texts
  }
}

}  // namespace
