// vornish: every column that each row of a range receives in some optimal
// assignment, from the files that talquin wrote.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "drivers.h"
#include "exact_costs.h"
#include "message_text.h"
#include "process.h"
#include "solution_check.h"

namespace {
const char* const USAGE =
    "Usage: vornish <opt_pairs_file> <one_opt_align_file> <mod_paired_cost_matrix_file> "
    "<ori_paired_cost_matrix_file> <start_row> <end_row>";

const char* const HELP =
    "\n"
    "Lists, for each row from start_row to end_row, every column that the row\n"
    "receives in some optimal assignment, from the files that talquin wrote.\n"
    "Runs over disjoint row ranges can share out the rows of one matrix.\n"
    "\n"
    "Arguments:\n"
    "  opt_pairs_file               base path of the pairs file; the file written\n"
    "                               is <opt_pairs_file>_<start_row>_<end_row>\n"
    "  one_opt_align_file           alignment file that talquin wrote\n"
    "  mod_paired_cost_matrix_file  reduced matrix file that talquin wrote\n"
    "  ori_paired_cost_matrix_file  cost matrix file that talquin read\n"
    "  start_row                    first row of the range, counted from 0\n"
    "  end_row                      last row of the range, included; a value below\n"
    "                               start_row gives an empty range\n"
    "\n"
    "The pairs file holds the line \"start_row end_row\", then one line per row of\n"
    "the range with its columns in ascending order, each followed by a blank.\n"
    "\n"
    "  --within DELTA  list every column whose regret (how much more than the\n"
    "               least total cost the cheapest assignment giving the row\n"
    "               that column costs) is at most DELTA, a decimal >= 0 taken\n"
    "               exactly; 0 lists the optimal pairs, as without it\n"
    "  --regrets    also write <opt_pairs_file>_<start_row>_<end_row>.regrets:\n"
    "               each listed column's regret in the same places, as the\n"
    "               shortest decimal of its exact value's nearest double\n"
    "  (options come before the six arguments)\n"
    "\n"
    "  --help     print this text and exit (only argument)\n"
    "  --version  print the version and exit (only argument)\n"
    "\n"
    "Exit status: 0 on success, 1 on any failure. See vornish(1).\n";

// A row as strtol reads it in base 10: leading blanks and a sign are
// accepted, the number ends at the first non-digit, a text that is no
// number gives 0, and one beyond the long range gives the nearest long. The
// value is kept whole: the driver refuses rows outside the int range
// instead of letting them wrap. shown is how messages name it: the value,
// or for one past the long range the number as given.
struct RowArgument {
  long long value;
  std::string shown;
};

RowArgument row_argument(const char* text) {
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtol(text, &end, 10);
  if (errno != ERANGE) return {value, std::to_string(value)};
  const char* begin = text;
  while (std::isspace(static_cast<unsigned char>(*begin))) begin++;
  return {value, std::string(begin, static_cast<const char*>(end))};
}

// Leading options, taken only when more than the six arguments are given
// (six are always the plain form, whatever they spell): --within DELTA and
// --regrets. false when an option is not one of them or lacks its value.
bool read_options(int argc, char** argv, int& first, coopt::EnumerationOptions& options,
                  std::string& refusal) {
  first = 1;
  bool within_given = false;
  while (argc - first > 6) {
    const std::string option = argv[first];
    // An option given twice is a mistake, as a second --best is for
    // talquin: which one was meant cannot be told.
    if (option == "--regrets" && !options.regrets) {
      options.regrets = true;
      first++;
    } else if (option == "--within" && !within_given && argc - first > 7) {
      within_given = true;
      options.within_text = argv[first + 1];
      options.within = coopt::checked_within(options.within_text);
      if (!options.within && refusal.empty()) refusal = coopt::within_option_message(options.within_text);
      first += 2;
    } else {
      return false;
    }
  }
  return argc - first == 6;
}

int run(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::cout << USAGE << std::endl << HELP << std::flush;
    return coopt::standard_output_ok() ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "vornish " << COOPT_VERSION << std::endl;
    return coopt::standard_output_ok() ? 0 : 1;
  }
  int first = 1;
  coopt::EnumerationOptions options;
  std::string refusal;
  if (!read_options(argc, argv, first, options, refusal)) {
    std::cout << USAGE << std::endl;
    return 1;
  }
  if (!refusal.empty()) {
    std::cerr << refusal << std::endl;
    return 1;
  }
  char** const arguments = argv + first - 1;  // arguments[1] .. arguments[6]
  const std::string one_opt_align_file = arguments[2];
  const std::string mod_paired_cost_matrix_file = arguments[3];
  const std::string ori_paired_cost_matrix_file = arguments[4];
  const RowArgument start = row_argument(arguments[5]);
  const RowArgument end = row_argument(arguments[6]);
  const long long start_row = start.value;
  const long long end_row = end.value;
  const std::string opt_pairs_file =
      std::string(arguments[1]) + "_" + std::to_string(start_row) + "_" + std::to_string(end_row);

  std::cout << "Program: vornish" << std::endl << std::endl;
  std::cout << "Output optimal pairs will be stored at: " << opt_pairs_file << std::endl;
  if (options.regrets) {
    std::cout << "Output regrets will be stored at: " << opt_pairs_file << ".regrets" << std::endl;
  }
  std::cout << "Input optimal alignment will be read at: " << one_opt_align_file << std::endl;
  std::cout << "Input modified paired cost matrix file will be read at: "
            << mod_paired_cost_matrix_file << std::endl;
  std::cout << "Input original paired cost matrix file will be read at: "
            << ori_paired_cost_matrix_file << std::endl;
  std::cout << "Input start row index: " << start_row << std::endl;
  std::cout << "Input end row index: " << end_row << std::endl;
  if (options.within) std::cout << "Pairs within: " << options.within_text << std::endl;
  std::cout << std::endl;
  return coopt::vornish(opt_pairs_file, one_opt_align_file, mod_paired_cost_matrix_file,
                        ori_paired_cost_matrix_file, start_row, end_row,
                        start.shown + " and " + end.shown, options);
}

}  // namespace

int main(int argc, char** argv) { return coopt::run_program(run, argc, argv); }
