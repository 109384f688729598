// The text files of the system.
//
// The formats (formats.cpp) are those of coopt.h; here are also the forms
// the programs and the fuzz targets need: parsing from a scanner, and
// writing into an OutputFile that the caller commits. Readers and writers
// never print.
#ifndef COOPT_FORMATS_H
#define COOPT_FORMATS_H

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "coopt.h"
#include "number_scanner.h"
#include "output_file.h"
#include "split_reading.h"

namespace coopt {

// Reads a paired cost matrix from a scanner. Never allocates more values
// than the input can hold (a header announcing more is ERROR_READING).
ReadStatus parse_paired_cost_matrix(NumberScanner& in, Matrix<double>& matrix);
// read_paired_cost_matrix of coopt.h, marking in binary_cells (when given)
// the cells that stand for their binary value: texts of more than 15
// significant digits (decimal_rule.h).
ReadStatus read_paired_cost_matrix(Matrix<double>& matrix, const std::string& path, BinaryCells* binary_cells);
// The same without a second thread: for a caller that already reads
// another file at the same time.
ReadStatus read_paired_cost_matrix_on_one_core(Matrix<double>& matrix, const std::string& path,
                                               BinaryCells* binary_cells = nullptr);
// Reads a paired cost matrix from a regular file without holding it, with
// what read_paired_cost_matrix accepts and reports: shape(rows, columns)
// once the header is read, then row(i, values) for each row in order
// (values: its columns' costs, valid during the call). A failure may come
// after some rows were handed on. ERROR_READING for anything but a regular
// file (whose size bounds what the header may announce). piece_bytes: the
// size of the text read at once on each core (0: split_reading.h's
// default).
using MatrixShapeVisitor = std::function<void(int rows, int columns)>;
using MatrixRowVisitor = std::function<void(int row, const double* values)>;
ReadStatus stream_paired_cost_matrix(const std::string& path, const MatrixShapeVisitor& shape,
                                     const MatrixRowVisitor& row, std::int64_t piece_bytes = PIECE_BYTES);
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
// The same file a row at a time, for rows written as they are found: the
// range line "<start_row> <end_row>", then each row's line, every entry
// followed by a blank. The regrets file has this layout too, with each
// regret's text for an entry.
void write_opt_pairs_header(OutputFile& out, int start_row, int end_row);
void write_opt_pairs_row(OutputFile& out, const std::vector<int>& columns);
void write_text_row(OutputFile& out, const std::vector<std::string>& entries);

// The table of the k best assignments (talquin --best): the header line
// "rank cost gap row_0 ... row_<rows-1>", then one line per rank, from 1:
// the rank, the total cost, its gap to the least total, and the column of
// each row, set off by single blanks. The caller gives cost and gap as the
// text to write; one line is formatted at a time, so that time and memory
// follow the ranks written.
void write_best_table_header(OutputFile& out, int rows);
void write_best_table_line(OutputFile& out, std::size_t rank, std::string_view cost,
                           std::string_view gap, const std::vector<int>& alignment);

}  // namespace coopt

#endif
