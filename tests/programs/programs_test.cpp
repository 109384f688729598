// Black-box tests of the two programs, talquin and vornish.
//
// Each case runs the built program (paths from TALQUIN_PATH and VORNISH_PATH)
// through fork/exec in a fresh temporary directory, which is also its working
// directory, so that the file arguments are plain relative names. Standard
// output, standard error and the exit status are captured separately.
//
// Conventions checked throughout: exit status 0 on success and 1 on every
// failure; outputs appear complete or not at all (never a temporary file
// left behind, never a changed file on a failed run).
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_output.h"
#include "support/temp_dir.h"

#ifndef TALQUIN_PATH
#error "TALQUIN_PATH must name the talquin executable"
#endif
#ifndef VORNISH_PATH
#error "VORNISH_PATH must name the vornish executable"
#endif

namespace {

namespace fs = std::filesystem;

// Compares what talquin and vornish print, return and leave on disk with expected text. talquin
// turns an original cost matrix into an alignment and a modified matrix; vornish reads those three
// files and writes, for a range of rows, the columns each row can take in an optimal assignment.
// The Vornish tests feed it prepared files, so they do not depend on a talquin run, and the
// Pipeline test at the end chains the two programs. Where output is compared through to its end
// and includes the time, it passes through with_time_matched first and the expected text ends in
// kTime.
const std::string kTalquin = TALQUIN_PATH;
const std::string kVornish = VORNISH_PATH;

// Compared in full when the arguments are wrong and as the beginning of the --help output, so a
// change to the program's usage line has to be repeated here to the character.
const std::string kTalquinUsage =
    "Usage: talquin <one_opt_align_file> <mod_paired_cost_matrix_file> "
    "<ori_paired_cost_matrix_file>\n";
const std::string kVornishUsage =
    "Usage: vornish <opt_pairs_file> <one_opt_align_file> <mod_paired_cost_matrix_file> "
    "<ori_paired_cost_matrix_file> <start_row> <end_row>\n";

// An n x n matrix with 0 on the diagonal and 1 elsewhere, in the layout
// talquin writes: already reduced, and its only optimal assignment is the
// identity.
std::string identity_costs(int n) {
  // Each value is followed by a space, the last of a row too. For n = 2 the text is "2 2", then
  // "0.00000000000 1.00000000000 " and "1.00000000000 0.00000000000 ", each ending its line.
  std::ostringstream text;
  text << n << ' ' << n << '\n';
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) text << (i == j ? "0.00000000000 " : "1.00000000000 ");
    text << '\n';
  }
  return text.str();
}

std::string identity_alignment(int n) {
  // The layout is the row count, one column per row, then an empty line: n = 3 gives
  // "3\n0\n1\n2\n\n".
  std::string text = std::to_string(n) + "\n";
  for (int i = 0; i < n; i++) text += std::to_string(i) + "\n";
  return text + "\n";
}

// ---------------------------------------------------------------------------
// Argument counts and --help.

TEST(Programs, UsageOnWrongArgumentCountAndHelp) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string usage;
    int status;
  };
  // --help and --version count only when they are the sole argument. With anything beside them the
  // argument count decides, and the run ends in the usage line and status 1 instead of 0.
  const std::vector<Case> cases = {
      {kTalquin, {}, kTalquinUsage, 1},
      {kTalquin, {"a", "m"}, kTalquinUsage, 1},
      {kTalquin, {"a", "m", "o", "x"}, kTalquinUsage, 1},
      {kTalquin, {"--help", "m"}, kTalquinUsage, 1},
      {kTalquin, {"--version", "m"}, kTalquinUsage, 1},
      {kVornish, {}, kVornishUsage, 1},
      {kVornish, {"p", "a", "m", "o", "0"}, kVornishUsage, 1},
      {kVornish, {"p", "a", "m", "o", "0", "1", "x"}, kVornishUsage, 1},
      {kVornish, {"--version", "--help"}, kVornishUsage, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " with " + std::to_string(c.args.size()) + " argument(s)");
    TempDir dir;
    const RunResult r = dir.run(c.program, c.args);
    EXPECT_EQ(r.status, c.status) << r;
    EXPECT_EQ(r.out, c.usage);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(dir.snapshot().empty()) << "a file was created";
  }
}

// --help: the usage line, then a description that names every argument;
// --version: the program's name and the project version. Both exit 0 and
// touch no file.
TEST(Programs, HelpAndVersion) {
  struct Case {
    std::string program;
    std::string usage;
    std::vector<std::string> argument_names;
  };
  const std::vector<Case> cases = {
      {kTalquin, kTalquinUsage,
       {"one_opt_align_file", "mod_paired_cost_matrix_file", "ori_paired_cost_matrix_file"}},
      {kVornish, kVornishUsage,
       {"opt_pairs_file", "one_opt_align_file", "mod_paired_cost_matrix_file",
        "ori_paired_cost_matrix_file", "start_row", "end_row"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    // The version line is expected to start with the executable's own file name, so building the
    // program under another name changes what this test asks for.
    const std::string name = fs::path(c.program).filename().string();
    TempDir dir;
    const RunResult help = dir.run(c.program, {"--help"});
    EXPECT_EQ(help.status, 0) << help;
    EXPECT_EQ(help.err, "");
    // Fatal on purpose: if the output were shorter than the usage line, the substr call that cuts
    // off the description would throw std::out_of_range.
    ASSERT_GT(help.out.size(), c.usage.size()) << help;
    EXPECT_EQ(help.out.substr(0, c.usage.size()), c.usage);
    const std::string description = help.out.substr(c.usage.size());
    for (const auto& argument : c.argument_names) {
      // The two spaces ask for an indented entry in the description. The usage line, which also
      // holds the names, has been cut off already and cannot satisfy the search.
      EXPECT_NE(description.find("  " + argument), std::string::npos) << argument;
    }
    EXPECT_NE(description.find("--version"), std::string::npos);
    EXPECT_NE(description.find("Exit status"), std::string::npos);
    EXPECT_EQ(help.out.back(), '\n');

    const RunResult version = dir.run(c.program, {"--version"});
    EXPECT_EQ(version.status, 0) << version;
    EXPECT_EQ(version.out, name + " " + COOPT_VERSION + "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_TRUE(dir.snapshot().empty()) << "a file was created";
  }
}

// ---------------------------------------------------------------------------
// talquin

TEST(Talquin, WorkedExampleWithPathsHoldingSpaces) {
  TempDir dir;
  dir.write("ori matrix", kExample);
  // Each string reaches the program as one argument without a shell, so the spaces need no
  // quoting, and the banner must show the paths as they are.
  const RunResult r = dir.run(kTalquin, {"my align", "mod matrix", "ori matrix"});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(with_time_matched(r.out), talquin_banner("my align", "mod matrix", "ori matrix") +
                                          "progress = 0%\nprogress = 100%\n" + kTime);
  EXPECT_EQ(r.err, "Inputs are valid\n");
  EXPECT_EQ(dir.read("my align"), kExampleAlignment);
  EXPECT_EQ(dir.read("mod matrix"), kExampleModified);
  EXPECT_EQ(dir.read("ori matrix"), kExample);
  EXPECT_EQ(dir.snapshot().size(), 3u) << "only the input and the two outputs";
}

TEST(Talquin, OneByOneMatrixPrintsNoProgressLine) {
  TempDir dir;
  // The end of the file directly after a digit must count as the end of the value. The single cost
  // 2.5 is reduced to 0, as the modified matrix below shows.
  dir.write("o", "1 1\n2.5");  // no line end after the only value
  const RunResult r = dir.run(kTalquin, {"a", "m", "o"});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(with_time_matched(r.out), talquin_banner("a", "m", "o") + kTime);
  EXPECT_EQ(r.err, "Inputs are valid\n");
  EXPECT_EQ(dir.read("a"), "1\n0\n\n");
  EXPECT_EQ(dir.read("m"), "1 1\n0.00000000000 \n");
}

TEST(Talquin, AcceptsAnyWhiteSpaceLayout) {
  struct Case {
    std::string name;
    std::string input;
  };
  // Each input spells the same header and nine costs as kExample, so the outputs must match the
  // worked example byte for byte. In the last one 1e0 is 1, 5E0 is 5 and 30e-1 is 3. Line ends
  // carry no meaning: the header alone tells where a row ends.
  const std::vector<Case> cases = {
      {"one line", "3 3 4 1 3 2 0 5 3 2 2"},
      {"one value per line", "3\n3\n4\n1\n3\n2\n0\n5\n3\n2\n2\n"},
      {"carriage returns and tabs", "3\t3\r\n4\t1 3\r\n2 0 5\r\n3 2 2\r\n"},
      {"trailing white space", kExample + "\n \t\r\n\n"},
      {"decimal and exponent forms", "3 3\n4.0 1e0 +3\n2 0.0 5E0\n30e-1 2 2.000\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("o", c.input);
    const RunResult r = dir.run(kTalquin, {"a", "m", "o"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(dir.read("a"), kExampleAlignment);
    EXPECT_EQ(dir.read("m"), kExampleModified);
  }
}

TEST(Talquin, MissingOrUnreadableInputFile) {
  struct Case {
    std::string name;
    std::string input;
  };
  const std::vector<Case> cases = {
      {"missing file", "no such file"},
      {"missing directory", "missing/o"},
      {"a directory", "dir"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.mkdir("dir");
    const auto before = dir.snapshot();
    const RunResult r = dir.run(kTalquin, {"a", "m", c.input});
    EXPECT_EQ(r.status, 1) << r;
    // The banner is printed before the input is opened, so it appears even when the file does not
    // exist. "Inputs are valid" must be absent from standard error.
    EXPECT_EQ(r.out, talquin_banner("a", "m", c.input));
    EXPECT_EQ(r.err, "Error reading " + c.input + "\n");
    EXPECT_EQ(dir.snapshot(), before) << "an output file was created";
  }
}

// Which text earns which message is the reader's table (files_test.cpp);
// here, one input per message: the message reaches standard error after the
// banner, the exit status is 1, and an earlier run's outputs survive.
TEST(Talquin, RefusedInputKeepsEarlierOutputs) {
  struct Case {
    std::string input;
    std::string err;
  };
  // The first input announces 2 x 2 = 4 values and holds three. The last is complete, with all six
  // values, and is refused for its shape alone: with 3 rows and 2 columns the rows cannot each
  // have a column of their own.
  const std::vector<Case> cases = {
      {"2 2\n1 2 3\n", "Error reading in\n"},
      {"0 5\n", "in must have positive number of rows and columns\n"},
      {"3 2\n1 2\n3 4\n5 6\n", "in has more rows than columns\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("input \"" + c.input + "\"");
    TempDir dir;
    dir.write("in", c.input);
    dir.write("a", "old alignment");
    dir.write("m", "old matrix");
    const auto before = dir.snapshot();
    const RunResult r = dir.run(kTalquin, {"a", "m", "in"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, talquin_banner("a", "m", "in"));
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(dir.snapshot(), before);
  }
}

TEST(Talquin, OutputPathsSharedWithEachOtherOrWithTheInput) {
  struct Case {
    std::string name;
    std::string input;                    // holds the matrix before the run
    std::vector<std::string> args;
    // Compared with the snapshot of the whole directory, so a stray temporary file fails the case
    // as surely as wrong contents do.
    std::map<std::string, std::string> files;  // every file after the run
  };
  // Writing over the input is allowed because the matrix has been read before an output replaces
  // it. The original costs are gone afterwards: with input "m" the directory ends up with the
  // alignment in "a" and the modified matrix in "m".
  const std::vector<Case> cases = {
      {"input path equal to argument 2", "m", {"a", "m", "m"},
       {{"a", kExampleAlignment}, {"m", kExampleModified}}},
      {"input path equal to argument 1", "a", {"a", "m", "a"},
       {{"a", kExampleAlignment}, {"m", kExampleModified}}},
      // The alignment would be lost under the matrix: refused, nothing written
      // (every spelling of it: misleading_arguments_test.cpp).
      {"arguments 1 and 2 the same path", "o", {"out", "out", "o"}, {{"o", kExample}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write(c.input, kExample);
    const RunResult r = dir.run(kTalquin, c.args);
    // The number of expected files stands in for the expected status: a refused run leaves just
    // the input, while the accepted ones leave two files. A new case whose success leaves a single
    // file would need a status field of its own.
    EXPECT_EQ(r.status, c.files.size() == 1 ? 1 : 0) << r;
    EXPECT_EQ(dir.snapshot(), c.files);
  }
}

// Outputs that cannot be written: faults_test.cpp.

// ---------------------------------------------------------------------------
// vornish

// A directory holding the worked example and the two files talquin writes
// for it: "o" (original), "m" (modified) and "a" (alignment).
void write_example_inputs(const TempDir& dir) {
  // The constants are the same ones that the talquin tests compare its output with, so these files
  // match what talquin writes without running it here.
  dir.write("o", kExample);
  dir.write("m", kExampleModified);
  dir.write("a", kExampleAlignment);
}

TEST(Vornish, WorkedExampleBannerProgressAndPairsFile) {
  TempDir dir;
  dir.write("ori file", kExample);
  dir.write("mod file", kExampleModified);
  dir.write("align file", kExampleAlignment);
  // The first argument is a prefix: the rows are appended to it, so "pairs out" with 0 and 2
  // becomes "pairs out_0_2". The banner already shows the full name.
  const RunResult r =
      dir.run(kVornish, {"pairs out", "align file", "mod file", "ori file", "0", "2"});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(with_time_matched(r.out),
            vornish_banner("pairs out_0_2", "align file", "mod file", "ori file", 0, 2) +
                "progress = 33.3333%\nprogress = 66.6667%\nprogress = 100%\n" + kTime);
  EXPECT_EQ(r.err, "Inputs are valid\n");
  EXPECT_EQ(dir.read("pairs out_0_2"), "0 2\n1 \n0 \n2 \n");
  EXPECT_FALSE(dir.exists("pairs out"));
  EXPECT_EQ(dir.snapshot().size(), 4u) << "only the inputs and the pairs file";
}

TEST(Vornish, RowArgumentsAreConvertedLikeStrtol) {
  struct Case {
    std::string start_arg;
    std::string end_arg;
    int start;
    int end;
  };
  // Conversion is decimal and stops at the first character that does not fit: "007" is 7, "4rows"
  // is 4, "12.9" is 12, and "abc", with no digits at all, is 0. Leading blanks and a sign are
  // accepted.
  const std::vector<Case> cases = {
      {"007", "12", 7, 12},  {"+3", "3", 3, 3},    {"abc", "0", 0, 0},
      {" 2", "4rows", 2, 4}, {"-0", "+0", 0, 0},  {"12", "12.9", 12, 12},
  };
  // Thirteen rows make 12, the largest row number in the table, the last valid one.
  const int n = 13;
  for (const auto& c : cases) {
    SCOPED_TRACE("rows \"" + c.start_arg + "\" \"" + c.end_arg + "\"");
    TempDir dir;
    dir.write("o", identity_costs(n));
    dir.write("m", identity_costs(n));
    dir.write("a", identity_alignment(n));
    const RunResult r = dir.run(kVornish, {"p", "a", "m", "o", c.start_arg, c.end_arg});
    // The file is named after the converted numbers, not the arguments: "007" and "12" give
    // p_7_12.
    const std::string pairs = "p_" + std::to_string(c.start) + "_" + std::to_string(c.end);
    EXPECT_EQ(r.status, 0) << r;
    // Compares just the banner, up to the first progress line. It must show the converted rows as
    // well.
    EXPECT_EQ(r.out.substr(0, r.out.find("progress")),
              vornish_banner(pairs, "a", "m", "o", c.start, c.end));
    std::string expected = std::to_string(c.start) + " " + std::to_string(c.end) + "\n";
    // In the identity matrix each row has one optimal column, its own number, so rows 3 to 3 give
    // "3 3\n3 \n".
    for (int row = c.start; row <= c.end; row++) expected += std::to_string(row) + " \n";
    EXPECT_EQ(dir.read(pairs), expected);
  }
}

TEST(Vornish, SingleRowAndEmptyRange) {
  {
    SCOPED_TRACE("start 0, end 0");
    TempDir dir;
    write_example_inputs(dir);
    const RunResult r = dir.run(kVornish, {"p", "a", "m", "o", "0", "0"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(with_time_matched(r.out),
              vornish_banner("p_0_0", "a", "m", "o", 0, 0) + "progress = 100%\n" + kTime);
    EXPECT_EQ(dir.read("p_0_0"), "0 0\n1 \n");
  }
  {
    SCOPED_TRACE("start 5, end 3 on 3 rows: empty range");
    TempDir dir;
    write_example_inputs(dir);
    // Both numbers lie outside the rows 0 to 2, yet the run succeeds: with start after end there
    // is no row to look up. The output is the header line alone, and no progress is printed.
    const RunResult r = dir.run(kVornish, {"p", "a", "m", "o", "5", "3"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(with_time_matched(r.out), vornish_banner("p_5_3", "a", "m", "o", 5, 3) + kTime);
    EXPECT_EQ(r.err, "Inputs are valid\n");
    EXPECT_EQ(dir.read("p_5_3"), "5 3\n");
  }
}

// Failures of reading and matching the three inputs, which are read in the
// order argument 4 (original), argument 3 (modified), argument 2 (alignment).
// A file given as nullopt does not exist.
TEST(Vornish, InputErrorsInReadingOrder) {
  struct Case {
    std::string name;
    std::optional<std::string> original;
    std::optional<std::string> modified;
    std::optional<std::string> alignment;
    std::string message;
  };
  // The worked example with a fourth column of zeros. It is a valid matrix by itself, so it can
  // fail only when its dimensions are compared with those of the original.
  const std::string kWide = "3 4\n4 1 3 0\n2 0 5 0\n3 2 2 0\n";
  // Most cases hold more than one fault or missing file, and the message shows which is met first.
  // With kWide and no alignment, the dimensions are reported, so they are compared before the
  // alignment is opened. In the last case the wrong row count is reported ahead of the negative
  // entry. The alignments with counts 2 and 4 are complete by their own count, so they fail on the
  // comparison with the matrix and not on reading.
  const std::vector<Case> cases = {
      {"everything missing", std::nullopt, std::nullopt, std::nullopt, "Error reading o"},
      {"original missing", std::nullopt, kExampleModified, kExampleAlignment, "Error reading o"},
      {"original malformed, others missing", "0\n", std::nullopt, std::nullopt,
       "o must have positive number of rows and columns"},
      {"modified missing", kExample, std::nullopt, std::nullopt, "Error reading m"},
      {"modified with more rows than columns", kExample, "3 2\n0 0\n0 0\n0 0\n", std::nullopt,
       "m has more rows than columns"},
      {"same rows, different columns, alignment missing", kExample, kWide, std::nullopt,
       "o and m do not have the same dimensions"},
      {"different rows", kExample, "2 3\n0 0 0\n0 0 0\n", kExampleAlignment,
       "o and m do not have the same dimensions"},
      {"alignment missing", kExample, kExampleModified, std::nullopt, "Error reading a"},
      {"alignment empty", kExample, kExampleModified, "", "Error reading a"},
      {"alignment count 0", kExample, kExampleModified, "0\n",
       "a must have positive number of rows"},
      {"alignment count -2", kExample, kExampleModified, "-2\n1\n",
       "a must have positive number of rows"},
      {"alignment too short", kExample, kExampleModified, "3\n1\n0", "Error reading a"},
      {"alignment with a non-number", kExample, kExampleModified, "3\n1\n0\nx\n",
       "Error reading a"},
      {"alignment count below the rows", kExample, kExampleModified, "2\n1\n0\n\n",
       "a and the paired cost matrices do not have the same number of rows"},
      {"alignment count above the rows", kExample, kExampleModified, "4\n1\n0\n2\n3\n\n",
       "a and the paired cost matrices do not have the same number of rows"},
      // The modified matrix is checked as it is read, after the alignment;
      // what is told first stays what reading them in turn meets first.
      {"modified malformed in its last row, alignment malformed", kExample,
       "3 3\n1 0 1\n0 0 4\n0 1 x\n", "3\n1\nx\n", "Error reading m"},
      {"modified with a value too many, alignment malformed", kExample, kExampleModified + "0\n",
       "3\n1\nx\n", "Error reading m"},
      {"different columns, alignment malformed", kExample, kWide, "3\n1\nx\n",
       "o and m do not have the same dimensions"},
      {"modified with a negative entry, alignment count below the rows", kExample,
       "3 3\n1 0 1\n0 0 4\n-0.5 1 0\n", "2\n1\n0\n\n",
       "a and the paired cost matrices do not have the same number of rows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Presence is what is tested, not the content: an optional holding an empty text still creates
    // a file, which keeps "alignment empty" apart from "alignment missing".
    if (c.original) dir.write("o", *c.original);
    if (c.modified) dir.write("m", *c.modified);
    if (c.alignment) dir.write("a", *c.alignment);
    const auto before = dir.snapshot();
    const RunResult r = dir.run(kVornish, {"p", "a", "m", "o", "0", "2"});
    EXPECT_EQ(r.status, 1) << r;
    // The banner names the pairs file that would have been written, although the snapshot below
    // shows that it was not created.
    EXPECT_EQ(r.out, vornish_banner("p_0_2", "a", "m", "o", 0, 2));
    EXPECT_EQ(r.err, c.message + "\n");
    EXPECT_EQ(dir.snapshot(), before) << "a file was created or changed";
  }
}

// CHANGED: the inputs that the enumeration relies on are checked.
TEST(Vornish, InconsistentInputsAndRowRanges) {
  struct Case {
    std::string name;
    std::string alignment;
    std::string modified;
    std::string start;
    std::string end;
    std::string message;
    // Last, with a default, so that cases about the other inputs can leave it out.
    std::string original = kExample;
  };
  const std::string kColumns = "a must hold distinct columns within 0 and 2";
  // For the worked example, original minus modified is 3 1 2, 2 0 1 and 3 1 2. That is the row
  // values 3, 2, 3 plus the column values 0, -2, -1. Such a shift changes the cost of every
  // complete assignment of this square matrix by the same amount, so the optimal ones stay
  // optimal.
  const std::string kNotDuals =
      "m cannot belong to a: o minus it is not a value per row plus a value per column";
  // With no negative entry and zeros in the aligned cells, no assignment in the modified matrix
  // can cost less than the given one. Without this the alignment would not be known to be optimal.
  const std::string kNotBelonging =
      "m cannot belong to a: it has a negative entry or a non-zero aligned cell";
  // Each case breaks one rule, except where two faults show which message wins. The alignment 0,
  // 1, 2 is a valid set of columns, but its cell (0,0) holds 1 in the modified matrix. In the
  // matrix of other costs the 0.5 in row 2 makes the difference 2.5 where the row and column
  // values require 3. With 1.5 in row 0 and -0.5 in row 2, the negative entry is reported although
  // the misfit stands in an earlier row.
  const std::vector<Case> cases = {
      {"range past the last row", kExampleAlignment, kExampleModified, "0", "3",
       "0 and 3 do not lie within the rows 0 to 2 of o"},
      {"range before the first row", kExampleAlignment, kExampleModified, "-1", "0",
       "-1 and 0 do not lie within the rows 0 to 2 of o"},
      {"range entirely past the rows", kExampleAlignment, kExampleModified, "7", "12",
       "7 and 12 do not lie within the rows 0 to 2 of o"},
      {"repeated column", "3\n1\n1\n2\n", kExampleModified, "0", "2", kColumns},
      {"column past the last", "3\n1\n0\n3\n", kExampleModified, "0", "2", kColumns},
      {"negative column", "3\n-1\n0\n2\n", kExampleModified, "0", "2", kColumns},
      {"negative entry in the modified matrix", kExampleAlignment,
       "3 3\n1 0 1\n0 0 4\n-0.5 1 0\n", "0", "2", kNotBelonging},
      {"non-zero aligned cell", kExampleAlignment, "3 3\n1 0.25 1\n0 0 4\n0 1 0\n", "0", "2",
       kNotBelonging},
      {"alignment of another solution", "3\n0\n1\n2\n", kExampleModified, "0", "2",
       kNotBelonging},
      {"modified matrix of other costs", kExampleAlignment, "3 3\n1 0 1\n0 0 4\n0.5 1 0\n", "0",
       "2", kNotDuals},
      {"a negative entry below rows that do not fit", kExampleAlignment,
       "3 3\n1 0 1.5\n0 0 4\n-0.5 1 0\n", "0", "2", kNotBelonging},
      // original - modified overflows to -inf in the cell and in the
      // column's fitted value alike, and their difference is no number.
      {"differences beyond the largest double", "1\n0\n\n", "1 2\n0 1.7976931348623157e308\n",
       "0", "0", kNotDuals, "1 2\n1 -1e300\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("o", c.original);
    dir.write("m", c.modified);
    dir.write("a", c.alignment);
    const auto before = dir.snapshot();
    const RunResult r = dir.run(kVornish, {"p", "a", "m", "o", c.start, c.end});
    EXPECT_EQ(r.status, 1) << r;
    // vornish_banner takes the rows as numbers. The start and end texts in this table are plain
    // decimals, so the converted values and the file name built from the texts agree.
    const int start = std::atoi(c.start.c_str());
    const int end = std::atoi(c.end.c_str());
    EXPECT_EQ(r.out, vornish_banner("p_" + c.start + "_" + c.end, "a", "m", "o", start, end));
    EXPECT_EQ(r.err, c.message + "\n");
    EXPECT_EQ(dir.snapshot(), before) << "a file was created or changed";
  }
}

TEST(Vornish, ExistingOutputIsReplacedOnSuccessAndKeptOnFailure) {
  TempDir dir;
  write_example_inputs(dir);
  // Longer than the new contents on purpose: writing over the old file without shortening it would
  // leave a tail of this text behind.
  dir.write("p_0_2", "old pairs, longer than the new ones will be\n");
  {
    SCOPED_TRACE("failed run");
    // Column 1 appears twice, so the run fails on its inputs. It has to come before the successful
    // run, while the old text is still there to be kept.
    dir.write("bad", "3\n1\n1\n2\n");
    const RunResult r = dir.run(kVornish, {"p", "bad", "m", "o", "0", "2"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(dir.read("p_0_2"), "old pairs, longer than the new ones will be\n");
  }
  {
    SCOPED_TRACE("successful run");
    const RunResult r = dir.run(kVornish, {"p", "a", "m", "o", "0", "2"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(dir.read("p_0_2"), "0 2\n1 \n0 \n2 \n");
  }
}

TEST(Vornish, LeavesItsInputsUnchanged) {
  TempDir dir;
  // Unusual but valid layouts, which a rewrite would not reproduce.
  const std::string original = "3 3 4 1 3\r\n2 0 5 3 2 2 \t\n\n";
  const std::string modified = "3 3\n1 0 1\n0 0 4\n0 1 0";
  const std::string alignment = "3 1 0 2";
  dir.write("o", original);
  dir.write("m", modified);
  dir.write("a", alignment);
  const RunResult r = dir.run(kVornish, {"p", "a", "m", "o", "0", "2"});
  EXPECT_EQ(r.status, 0) << r;
  EXPECT_EQ(dir.read("o"), original);
  EXPECT_EQ(dir.read("m"), modified);
  EXPECT_EQ(dir.read("a"), alignment);
  EXPECT_EQ(dir.read("p_0_2"), "0 2\n1 \n0 \n2 \n");
}

// ---------------------------------------------------------------------------
// talquin, then vornish over all rows, against hand-computed optimal sets.

TEST(Pipeline, TalquinThenVornishFindsEveryOptimalColumn) {
  // A row's set holds the columns it takes in at least one optimal assignment; it does not say
  // that the sets combine freely. In the 2x3 case with ties, row 0 may take 0 or 1 and row 1 may
  // take 1 or 2, but both cannot take column 1 at once.
  struct Case {
    std::string name;
    std::string matrix;
    int rows;
    std::string pairs;  // the pairs file for rows 0 .. rows-1
  };
  const std::vector<Case> cases = {
      // Unique optimum 1, 0, 2.
      {"worked example", kExample, 3, "0 2\n1 \n0 \n2 \n"},
      // Cost 2 by (0,0)+(1,1), (0,0)+(1,2) or (0,1)+(1,2).
      {"wide 2x3 with ties", "2 3\n1 1 5\n5 1 1\n", 2, "0 1\n0 1 \n1 2 \n"},
      // Wide, no ties: 0 -> 2 and 1 -> 0 (cost 2); every other choice costs more.
      {"wide 2x3 unique", "2 3\n4 3 1\n1 5 6\n", 2, "0 1\n2 \n0 \n"},
      // Cost -1: row 0 takes column 0 or 3, row 1 any column left.
      {"negative costs 2x4", "2 4\n-1 0 0 -1\n0 0 0 0\n", 2, "0 1\n0 3 \n0 1 2 3 \n"},
      {"all equal 3x3", "3 3\n7 7 7\n7 7 7\n7 7 7\n", 3, "0 2\n0 1 2 \n0 1 2 \n0 1 2 \n"},
      // Cost 2.5 by 0->0, 1->1, 2->2 or 0->1, 1->0, 2->2; row 2 always 2.
      {"partial ties 3x3", "3 3\n0.5 1 9\n1 1.5 9\n9 9 0.5\n", 3,
       "0 2\n0 1 \n0 1 \n2 \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("o", c.matrix);
    const RunResult t = dir.run(kTalquin, {"a", "m", "o"});
    ASSERT_EQ(t.status, 0) << t;
    const std::string last = std::to_string(c.rows - 1);
    const RunResult v = dir.run(kVornish, {"p", "a", "m", "o", "0", last});
    ASSERT_EQ(v.status, 0) << v;
    EXPECT_EQ(v.err, "Inputs are valid\n");
    EXPECT_EQ(dir.read("p_0_" + last), c.pairs);

    // Row by row, in separate runs, the same sets come out.
    std::string by_rows = "0 " + last + "\n";
    for (int row = 0; row < c.rows; row++) {
      const std::string k = std::to_string(row);
      const RunResult one = dir.run(kVornish, {"p", "a", "m", "o", k, k});
      ASSERT_EQ(one.status, 0) << one;
      // A missing file becomes an empty text, which fails the header check on the next line with a
      // message instead of an access to an empty optional.
      const auto file = dir.read("p_" + k + "_" + k).value_or("");
      ASSERT_EQ(file.rfind(k + " " + k + "\n", 0), 0u) << file;
      // The header check above guarantees a line end, so find cannot return npos here. What
      // follows it is the one line for this row.
      by_rows += file.substr(file.find('\n') + 1);
    }
    EXPECT_EQ(by_rows, c.pairs);
  }
}

}  // namespace
