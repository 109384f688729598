// The three text files of the system and the two program drivers.
//
// Paired cost matrix file: "rows columns", then rows x columns doubles in
// row-major order, any white space between them. Written as the header line,
// then one line per row, each value in fixed notation with 11 decimals and
// followed by one blank.
// Alignment vector file: the count n, then n column indices; written one
// number per line with an empty line after the last.
// Optimal pairs file: "start_row end_row", then one line per row of the
// range listing its columns in ascending order, each followed by a blank.
//
// Readers never end the process: they return what went wrong, and only the
// program's edge turns that into a message and an exit status.
#ifndef ALIGN_H
#define ALIGN_H

#include <set>
#include <string>
#include <vector>

#include "matrix.h"
#include "number_scanner.h"
#include "output_file.h"

// Why a file was refused; the values match the readers' messages below.
enum class ReadStatus {
  OK = -1,
  ERROR_READING = 0,           // "Error reading <path>"
  NOT_POSITIVE = 1,            // "<path> must have positive number of rows[ and columns]"
  MORE_ROWS_THAN_COLUMNS = 2,  // "<path> has more rows than columns"
};

// Reads a paired cost matrix from a scanner. Never allocates more values
// than the input can hold (a header announcing more is ERROR_READING).
ReadStatus parse_paired_cost_matrix(NumberScanner& in, Matrix<double>& matrix);
// Reads an alignment vector; entries are not range-checked here.
ReadStatus parse_alignment_vector(NumberScanner& in, std::vector<int>& alignment);

// Open and read the file at path; on failure write the reader's one-line
// message on standard error and return false.
bool read_paired_cost_matrix(Matrix<double>& matrix, std::string path);
bool read_alignment_vector(std::vector<int>& alignment, std::string path);

// The messages of the readers, for a status other than OK.
std::string matrix_read_message(ReadStatus status, const std::string& path);
std::string alignment_read_message(ReadStatus status, const std::string& path);

// Writers into an open OutputFile (the caller commits it) ...
void write_paired_cost_matrix(OutputFile& out, Matrix<double>& matrix);
void write_alignment_vector(OutputFile& out, std::vector<int>& alignment);
void write_opt_pairs(OutputFile& out, std::vector<std::set<int>>& opt_pairs, int start_row,
                     int end_row);
// ... and whole-file forms: true when the file is in place, complete.
bool write_paired_cost_matrix(std::string path, Matrix<double>& matrix);
bool write_alignment_vector(std::string path, std::vector<int>& alignment);
bool write_opt_pairs(std::string path, std::vector<std::set<int>>& opt_pairs, int start_row,
                     int end_row);

// The largest magnitude a cost may have. The solver subtracts row minima and
// adds and subtracts differences of costs many times over; with costs near
// the largest double (about 1.8e308) those sums overflow to infinity and the
// reduced costs turn into inf or NaN, which prove nothing. Costs up to 1e300
// leave a margin of more than a million times the widest difference, which no
// matrix that fits in memory can use up. Both programs refuse a cost matrix
// holding a larger value, with the message of cost_range_message.
constexpr double kLargestCost = 1e300;
// True when every entry is within +-kLargestCost.
bool costs_within_range(const Matrix<double>& matrix);
std::string cost_range_message(const std::string& path);

// Standard streams, for the programs' main functions. Call
// prepare_standard_streams first: it ignores SIGPIPE (so that a reader that
// went away is a write error to report rather than a silent death), gives a
// closed standard input or error /dev/null so that no file opened later can
// take their number and receive stray text, and returns false, after saying
// so on standard error, when standard output is closed.
bool prepare_standard_streams();
// Flushes standard output; false, with "Error writing standard output" on
// standard error, when anything written there was lost.
bool standard_output_ok();
// What both mains do around their work: prepare the standard streams, run
// program(argc, argv), and turn exhausted memory into "Out of memory" and
// exit status 1 (output files still being written are removed on the way
// out). Returns the exit status.
int run_program(int (*program)(int, char**), int argc, char** argv);

// The drivers of the two programs. Each prints what its program prints after
// the banner and returns the exit status: 0 on success, 1 on any failure.
int talquin(std::string one_opt_align_file, std::string mod_paired_cost_matrix_file,
            std::string ori_paired_cost_matrix_file);
// opt_pairs_file is the full output path, range suffix included.
int vornish(std::string opt_pairs_file, std::string one_opt_align_file,
            std::string mod_paired_cost_matrix_file, std::string ori_paired_cost_matrix_file,
            int start_row, int end_row);

#endif
