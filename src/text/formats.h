// The three text files of the system and the two program drivers.
//
// The formats (align_files.cpp) are those of coopt.h; here are also the
// forms the programs and the fuzz targets need: parsing from a scanner, and
// writing into an OutputFile that the caller commits. Readers and writers
// never print.
//
// The drivers (align_drivers.cpp) are the program edge: they read, check,
// solve or enumerate, write, and print what their program prints after the
// banner, turning every failure into one line on standard error.
#ifndef COOPT_ALIGN_H
#define COOPT_ALIGN_H

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "coopt.h"
#include "number_scanner.h"
#include "output_file.h"

namespace coopt {

// Reads a paired cost matrix from a scanner. Never allocates more values
// than the input can hold (a header announcing more is ERROR_READING).
ReadStatus parse_paired_cost_matrix(NumberScanner& in, Matrix<double>& matrix);
// read_paired_cost_matrix without a second thread: for a caller that
// already reads another file at the same time.
ReadStatus read_paired_cost_matrix_on_one_core(Matrix<double>& matrix, const std::string& path);
// Reads an alignment vector; entries are not range-checked here.
ReadStatus parse_alignment_vector(NumberScanner& in, std::vector<int>& alignment);

// Reads an optimal pairs file held in memory (read_opt_pairs in coopt.h).
ReadStatus parse_opt_pairs(std::string_view text, std::vector<std::set<int>>& opt_pairs,
                           int& start_row, int& end_row);

// Writers into an open OutputFile; the caller finishes and commits it.
void write_paired_cost_matrix(OutputFile& out, const Matrix<double>& matrix);
void write_alignment_vector(OutputFile& out, const std::vector<int>& alignment);
void write_opt_pairs(OutputFile& out, const std::vector<std::set<int>>& opt_pairs, int start_row,
                     int end_row);

// The drivers of the two programs. Each prints what its program prints after
// the banner and returns the exit status: 0 on success, 1 on any failure.
// fast: solve with fast_solve (talquin --fast) instead of the Munkres steps.
int talquin(std::string one_opt_align_file, std::string mod_paired_cost_matrix_file,
            std::string ori_paired_cost_matrix_file, bool fast = false);
// opt_pairs_file is the full output path, range suffix included. Rows
// outside the int range are refused with the range message; an empty range
// (end_row < start_row) of any width gives the header-only file.
int vornish(std::string opt_pairs_file, std::string one_opt_align_file,
            std::string mod_paired_cost_matrix_file, std::string ori_paired_cost_matrix_file,
            long long start_row, long long end_row);

}  // namespace coopt

#endif
