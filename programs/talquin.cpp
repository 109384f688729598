// talquin: one optimal assignment of a paired cost matrix, and the reduced
// costs that prove it optimal.
#include <cstring>
#include <iostream>
#include <string>

#include "drivers.h"
#include "process.h"

namespace {
// Turns the command line into one call of a driver. main hands run to run_program, which prepares
// the standard streams first and turns exhausted memory into exit status 1. run settles --help and
// --version, then an option in first place, then the three paths, and prints the banner only once
// all arguments are accepted. The status that coopt::talquin or coopt::talquin_best returns
// becomes the exit status.
const char* const USAGE =
    "Usage: talquin <one_opt_align_file> <mod_paired_cost_matrix_file> "
    "<ori_paired_cost_matrix_file>";
// The same with the options, for a mistake in one of them.
const char* const OPTIONS_USAGE =
    "Usage: talquin [--fast | --best K] <one_opt_align_file> <mod_paired_cost_matrix_file> "
    "<ori_paired_cost_matrix_file>";

// Printed straight after USAGE. The limit of --best is spelled out in this text, so it has to
// change together with MOST_BEST.
const char* const HELP =
    "\n"
    "Finds one assignment of every row of a cost matrix to its own column whose\n"
    "total cost is lowest, and writes it with the reduced costs that prove it\n"
    "optimal; vornish reads both files.\n"
    "\n"
    "Arguments:\n"
    "  one_opt_align_file           alignment file to write: the row count, then\n"
    "                               the column of each row, one per line, then an\n"
    "                               empty line\n"
    "  mod_paired_cost_matrix_file  matrix file to write with the reduced costs\n"
    "  ori_paired_cost_matrix_file  cost matrix to read: \"rows columns\" (rows no\n"
    "                               more than columns), then rows x columns\n"
    "                               numbers, row by row\n"
    "\n"
    "Matrices are written as the header line, then one line per row, each value\n"
    "with 11 decimals and followed by a blank.\n"
    "\n"
    "  --fast     solve by shortest augmenting paths (first argument): the same\n"
    "             optimal cost and the same vornish pairs, much faster on real\n"
    "             costs; among ties another alignment may be chosen, and the\n"
    "             modified matrix holds that method's reduced costs, not the\n"
    "             Munkres steps'\n"
    "  --best K   the K cheapest assignments (K from 1 to 1000000; fewer when\n"
    "             fewer exist), in ascending cost, decided exactly: the best as\n"
    "             --fast writes it (one_opt_align_file and the modified matrix),\n"
    "             and all K in the table one_opt_align_file.best: a header,\n"
    "             then per rank \"rank cost gap\" (gap: cost less the least;\n"
    "             each the shortest decimal of the double nearest its exact\n"
    "             value) and the column of each row; vornish reads the best\n"
    "             as it reads talquin's files\n"
    "  --help     print this text and exit (only argument)\n"
    "  --version  print the version and exit (only argument)\n"
    "\n"
    "Exit status: 0 on success, 1 on any failure. See talquin(1).\n";

// The length test in parse_best_count is tied to this value's seven digits; a limit with more
// digits needs that test widened too.
constexpr std::size_t MOST_BEST = 1000000;

// K of --best: digits only, 1 to MOST_BEST.
bool parse_best_count(const char* text, std::size_t& count) {
  const std::size_t length = std::strlen(text);
  // At most seven digits keeps count at or below 9999999, so the loop cannot overflow a 32-bit
  // size_t. Leading zeros count as digits: "0000005" gives 5, while "00000005" is refused.
  if (length == 0 || length > 7) return false;
  count = 0;
  for (std::size_t k = 0; k < length; k++) {
    // Signs, blanks and points are refused as well, so "+5" and "1.5" fail.
    if (text[k] < '0' || text[k] > '9') return false;
    // "205" builds up as 2, 20, 205.
    count = count * 10 + static_cast<std::size_t>(text[k] - '0');
  }
  // Refuses "0" and values such as "1000001" that fit in seven digits. count has been overwritten
  // by then, so it means something only when the result is true.
  return count >= 1 && count <= MOST_BEST;
}

int run(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::cout << USAGE << std::endl << HELP << std::flush;
    // Output that could not be written, as on a full disk, makes even --help exit with 1.
    return coopt::standard_output_ok() ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "talquin " << COOPT_VERSION << std::endl;
    return coopt::standard_output_ok() ? 0 : 1;
  }
  // --fast or --best K may come first; any other argument that looks like
  // an option is a mistake, not a path.
  const bool fast = argc >= 2 && std::strcmp(argv[1], "--fast") == 0;
  const bool best = argc >= 2 && std::strcmp(argv[1], "--best") == 0;
  std::size_t best_count = 0;
  // The argc test must come first: without a K, argv[2] is the null pointer that ends argv, and
  // strlen must not receive it.
  if (best && (argc < 3 || !parse_best_count(argv[2], best_count))) {
    std::cout << OPTIONS_USAGE << std::endl;
    std::cerr << "--best needs a count K from 1 to " << MOST_BEST << std::endl;
    return 1;
  }
  // Index of the first path: 1 in the plain form, 2 after --fast, 3 after --best K.
  const int first = fast ? 2 : best ? 3 : 1;
  bool stray_option = false;
  // Catches a second option in a path's place, as in "--fast --best 5 out". A path that starts
  // with two dashes can still be given as "./--name".
  for (int k = first; k < argc; k++) stray_option |= std::strncmp(argv[k], "--", 2) == 0;
  if (argc - first != 3 || stray_option) {
    std::cout << USAGE << std::endl;
    return 1;
  }
  const std::string one_opt_align_file = argv[first];
  const std::string mod_paired_cost_matrix_file = argv[first + 1];
  const std::string ori_paired_cost_matrix_file = argv[first + 2];
  std::cout << "Program: talquin" << std::endl << std::endl;
  std::cout << "Output alignment will be stored at: " << one_opt_align_file << std::endl;
  if (best) {
    std::cout << "Output table of the best assignments will be stored at: "
              << coopt::best_table_path(one_opt_align_file) << std::endl;
  }
  std::cout << "Output modified paired cost matrix will be stored at: "
            << mod_paired_cost_matrix_file << std::endl;
  std::cout << "Input original paired cost matrix will be read at: "
            << ori_paired_cost_matrix_file << std::endl
            << std::endl;
  // --best 1 takes this branch too, so it also writes the table.
  if (best) {
    return coopt::talquin_best(one_opt_align_file, mod_paired_cost_matrix_file,
                               ori_paired_cost_matrix_file, best_count);
  }
  return coopt::talquin(one_opt_align_file, mod_paired_cost_matrix_file, ori_paired_cost_matrix_file,
                        fast);
}

}  // namespace

int main(int argc, char** argv) { return coopt::run_program(run, argc, argv); }
