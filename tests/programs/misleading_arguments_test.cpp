// Arguments and files that could make the programs do something other than
// what the user meant: both outputs naming one file, files holding more
// than their header announces, row numbers beyond the int range, and paths
// that would split a one-line message.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the built talquin and vornish with arguments or files that are easy to misread, and checks
// that they are refused with an exact message or taken with the meaning they were given. Each case
// gets its own TempDir, filled with small input files. Where vornish needs valid inputs, talquin
// runs first in the same directory to write the alignment and the modified matrix. A refusal is
// judged by exit status 1, by the text on a stream and, in several tests, by a directory snapshot
// that must not change.
const std::string TALQUIN = TALQUIN_PATH;
const std::string VORNISH = VORNISH_PATH;
const std::string EXAMPLE = "3 3\n4 1 3\n2 0 5\n3 2 2\n";

TEST(SharedOutputPaths, SecondNameForOneFileIsRefusedBeforeSolving) {
  struct Case {
    std::string name;
    std::string alignment;
    std::string modified;
    bool refused;
  };
  // The refused pairs differ in spelling but reach one file, so comparing the argument strings
  // would catch just the first. /dev/null is one path given twice and still accepted: it keeps
  // nothing, so neither output can overwrite the other.
  const std::vector<Case> cases = {
      {"same spelling", "out", "out", true},
      {"dot slash", "out", "./out", true},
      {"through the directory and back", "out", "sub/../out", true},
      {"symbolic link to the other", "out", "link", true},
      {"absolute and relative", "@out", "out", true},
      {"an existing file under both", "old", "./old", true},
      {"two different files", "a", "m", false},
      {"a device takes both", "/dev/null", "/dev/null", false},
      {"the input as an output", "a", "o", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("o", EXAMPLE);
    dir.write("old", "kept\n");
    dir.mkdir("sub");
    // The target "out" does not exist yet, so the link dangles when talquin starts. The two names
    // must be recognised as one file before either has been created.
    fs::create_symlink("out", dir.path() / "link");
    // A leading '@' marks a name to be replaced by dir.file(), because the directory is not known
    // when the table is built. The expected message uses the same lambda, since the program
    // repeats paths as they were given.
    const auto spell = [&](const std::string& path) {
      return path[0] == '@' ? dir.file(path.substr(1)) : path;
    };
    const auto before = dir.snapshot();
    const RunResult r = dir.run(TALQUIN, {spell(c.alignment), spell(c.modified), "o"});
    if (c.refused) {
      EXPECT_EQ(r.status, 1) << r;
      // "Inputs are valid" comes first because the matrix has already been read and accepted when
      // the output paths are compared. The refusal must still precede the solving, hence the
      // search for "progress" below.
      EXPECT_EQ(r.err, "Inputs are valid\n" + spell(c.alignment) + " and " + spell(c.modified) +
                           " name the same file: the alignment and the modified matrix need "
                           "one each\n");
      EXPECT_EQ(r.out.find("progress"), std::string::npos) << "refused only after solving";
      EXPECT_EQ(dir.snapshot(), before);
    } else {
      EXPECT_EQ(r.status, 0) << r;
    }
  }
}

TEST(ExtraValues, FilesHoldingMoreThanTheirHeaderAreRefused) {
  struct Case {
    std::string name;
    std::string original;
    std::string alignment;  // for vornish; empty: talquin only
  };
  // Several inputs would fit their header if a number simply ended where it stopped parsing. "2
  // 2.5 1 2 3" would give 2 rows, 2 columns and the four values .5 1 2 3; "1..2" would give 1. and
  // .2; "1-2" would give 1 and -2.
  const std::vector<Case> cases = {
      {"15 values under a 3 x 4 header", "3 4\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n", ""},
      {"a decimal column count", "2 2.5 1 2 3\n", ""},
      {"two points", "1 2\n1..2\n", ""},
      {"numbers run together", "1 2\n1-2\n", ""},
      {"text after the values", EXAMPLE + "done\n", ""},
      {"an alignment with one entry too many", EXAMPLE, "3\n1\n0\n2\n0\n"},
      {"an alignment entry with a fraction", EXAMPLE, "3\n1\n0\n2.0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("o", c.original);
    if (c.alignment.empty()) {
      const RunResult r = dir.run(TALQUIN, {"a", "m", "o"});
      EXPECT_EQ(r.status, 1) << r;
      EXPECT_EQ(r.err, "Error reading o\n");
      EXPECT_FALSE(dir.exists("a"));
      continue;
    }
    // The modified matrix has to be a valid one, so that the alignment written over talquin's own
    // is the sole reason for the refusal.
    ASSERT_EQ(dir.run(TALQUIN, {"a", "m", "o"}).status, 0);
    dir.write("a", c.alignment);
    const RunResult r = dir.run(VORNISH, {"p", "a", "m", "o", "0", "2"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.err, "Error reading a\n");
    EXPECT_FALSE(dir.exists("p_0_2"));
  }
}

TEST(RowArguments, BeyondTheIntRangeRefusedEmptyRangesOfAnyWidthWritten) {
  struct Case {
    std::string start;
    std::string end;
    std::string suffix;  // of the pairs file; empty when refused
    std::string message;
  };
  const std::string refused = " do not lie within the rows 0 to 2 of o\n";
  // Cutting a value down to 32 bits would hide the error: 4294967296 and 4294967300 would become 0
  // and 4, and -4294967296 with 1 would become the valid range 0 to 1. 99999999999 with 5 is
  // refused although start lies after end, while the int pairs with start after end are accepted
  // as empty. For 2147483647 and -2147483648 even end - start does not fit an int.
  const std::vector<Case> cases = {
      {"4294967296", "4294967300", "", "4294967296 and 4294967300" + refused},
      // Past the long range: named as given, not as the long it saturates to.
      {"2", "99999999999999999999999", "", "2 and 99999999999999999999999" + refused},
      {" -99999999999999999999x", "1", "", "-99999999999999999999 and 1" + refused},
      {"-4294967296", "1", "", "-4294967296 and 1" + refused},
      {"99999999999", "5", "", "99999999999 and 5" + refused},
      {"2000000000", "-2000000000", "_2000000000_-2000000000", ""},
      {"2147483647", "-2147483648", "_2147483647_-2147483648", ""},
      {"5", "3", "_5_3", ""},
      {"1", "2", "_1_2", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start + " " + c.end);
    TempDir dir;
    dir.write("o", EXAMPLE);
    ASSERT_EQ(dir.run(TALQUIN, {"a", "m", "o"}).status, 0);
    const RunResult r = dir.run(VORNISH, {"p", "a", "m", "o", c.start, c.end});
    EXPECT_EQ(r.signal, 0) << r;
    if (c.suffix.empty()) {
      EXPECT_EQ(r.status, 1) << r;
      EXPECT_EQ(r.err, c.message);
      EXPECT_EQ(dir.temporaries(), std::vector<std::string>{});
      continue;
    }
    EXPECT_EQ(r.status, 0) << r;
    const auto pairs = dir.read("p" + c.suffix);
    ASSERT_TRUE(pairs.has_value());
    // This is the one range here that holds rows: row 1 takes column 0 and row 2 takes column 2.
    // The empty ranges leave just the header line.
    if (c.start == "1") {
      EXPECT_EQ(*pairs, "1 2\n0 \n2 \n");
    } else {
      EXPECT_EQ(*pairs, c.start + " " + c.end + "\n");
    }
    EXPECT_EQ(dir.temporaries(), std::vector<std::string>{});
  }
}

// A control character in a path would split the message that names it: the
// path is then quoted with C escapes, and the message stays one line.
TEST(PathArguments, ControlCharactersAreQuotedInMessages) {
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    std::string message;
  };
  // None of these files exists, so each run fails on reading its matrix and has to name it. A
  // space alone does not cause quoting, and a double quote inside a quoted path is escaped too.
  const std::vector<Case> cases = {
      {VORNISH, {"p", "a", "m", "c\n3", "0", "1"}, "Error reading \"c\\n3\"\n"},
      {VORNISH, {"p", "a", "m", "tab\there", "0", "1"}, "Error reading \"tab\\there\"\n"},
      {TALQUIN, {"a", "m", "quote\"and\nnewline"}, "Error reading \"quote\\\"and\\nnewline\"\n"},
      {TALQUIN, {"a", "m", "plain name"}, "Error reading plain name\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    const RunResult r = dir.run(c.program, c.arguments);
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.err, c.message);
  }
}

// vornish --within takes a decimal from 0 to 1e300 and nothing else: one
// line on standard error, nothing on standard output, no file written.
TEST(WithinArgument, BadLimitsAreRefusedBeforeAnything) {
  // Several of these are accepted by strtod: nan, inf and the hexadecimal 0x1p3. -1e-999
  // underflows to minus zero there, so its sign must be judged from the text, although plain "-0"
  // is accepted below. 1e301 is finite but above the limit.
  for (const std::string bad : {"-1", "-1e-999", "nan", "inf", "1e999", "1e301", "text", "0x1p3", "1.5x", "", "--regrets"}) {
    SCOPED_TRACE(bad);
    TempDir dir;
    dir.write("o", EXAMPLE);
    ASSERT_EQ(dir.run(TALQUIN, {"a", "m", "o"}).status, 0);
    const auto before = dir.snapshot();
    const RunResult r = dir.run(VORNISH, {"--within", bad, "p", "a", "m", "o", "0", "2"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "--within takes a decimal number from 0 to 1e300, not " + bad + "\n");
    EXPECT_EQ(dir.snapshot(), before);
  }
  // Good ones, written as a decimal however it is spelled.
  for (const std::string good : {"0", "-0", "-0.0e5", "+0.5", "1e300", ".25", "2.5E-3", "7."}) {
    SCOPED_TRACE(good);
    TempDir dir;
    dir.write("o", EXAMPLE);
    ASSERT_EQ(dir.run(TALQUIN, {"a", "m", "o"}).status, 0);
    EXPECT_EQ(dir.run(VORNISH, {"--within", good, "p", "a", "m", "o", "0", "2"}).status, 0);
  }
}

// An option given twice is refused as a second --best is: the usage line,
// nothing written.
TEST(WithinArgument, ARepeatedOptionIsRefused) {
  const std::vector<std::vector<std::string>> repeated = {
      {"--within", "0.2", "--within", "0.1"}, {"--regrets", "--regrets"}, {"--within", "0.2", "--regrets", "--regrets"}};
  for (const std::vector<std::string>& options : repeated) {
    TempDir dir;
    dir.write("o", EXAMPLE);
    ASSERT_EQ(dir.run(TALQUIN, {"a", "m", "o"}).status, 0);
    const auto before = dir.snapshot();
    std::vector<std::string> arguments = options;
    for (const char* a : {"p", "a", "m", "o", "0", "2"}) arguments.push_back(a);
    const RunResult r = dir.run(VORNISH, arguments);
    SCOPED_TRACE(arguments[0] + " " + arguments[1]);
    EXPECT_EQ(r.status, 1) << r;
    // rfind with position 0 is a prefix test. Usage goes to standard output, so standard error
    // stays empty, unlike the refusals of a bad value.
    EXPECT_EQ(r.out.rfind("Usage: vornish ", 0), 0u) << r;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.snapshot(), before);
  }
  // No matrix "o" exists in this directory, so getting the usage line shows that the options are
  // checked before the input is read. The temporary TempDir lives until the end of the full
  // expression, which covers the run.
  const RunResult best = TempDir().run(TALQUIN, {"--best", "2", "--best", "3", "a", "m", "o"});
  EXPECT_EQ(best.status, 1);
  EXPECT_EQ(best.out.rfind("Usage: talquin ", 0), 0u) << best;
}

}  // namespace
