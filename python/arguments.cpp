/*
 * Converts Python arguments into engine inputs and engine results into NumPy arrays, along two
 * paths. Most matrices go through copy_matrix into the engine's own storage, then past a check
 * whose refusal text becomes a ValueError. The scipy-style functions go through scipy_array
 * instead and keep a NumPy array that raw-pointer views read, so the array must outlive its views.
 * Integer scalars stay Python ints until their range is known. Nearly all of this touches Python
 * objects, so it runs with the GIL held.
 */
#include "arguments.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace coopt_python {

using coopt::Matrix;
using namespace pybind11::literals;

namespace {

std::string type_name(const py::handle& obj) {
  return py::str(py::type::of(obj).attr("__name__")).cast<std::string>();
}

std::string text_of(const py::handle& obj) { return py::str(obj).cast<std::string>(); }

// An integer argument (an int or anything with __index__, such as NumPy's
// integers; not a bool) as a Python int; what names it in the TypeError.
py::int_ index_of(const py::object& obj, const std::string& refusal) {
  // Python's bool is a subclass of int and has __index__, so without the first test True would
  // pass as 1.
  if (py::isinstance<py::bool_>(obj) || !py::hasattr(obj, "__index__")) {
    throw py::type_error(refusal + type_name(obj));
  }
  const py::int_ value = py::reinterpret_steal<py::int_>(PyNumber_Index(obj.ptr()));
  if (!value) throw py::error_already_set();
  return value;
}

// A real argument (not a bool) as a double; an int past the doubles
// (10**400) as the infinity of its sign, which every limit then judges as
// the number it is.
double real_of(const py::object& obj, const std::string& refusal) {
  // Text has no __float__, so "2.5" stops here; py::float_ below would otherwise parse it.
  if (py::isinstance<py::bool_>(obj) ||
      !(py::isinstance<py::int_>(obj) || py::isinstance<py::float_>(obj) ||
        py::hasattr(obj, "__float__"))) {
    throw py::type_error(refusal + type_name(obj));
  }
  if (py::isinstance<py::int_>(obj)) {
    const double value = PyLong_AsDouble(obj.ptr());
    // -1.0 is both the value of the int -1 and the error mark, so only a pending exception tells
    // them apart. An overflow is cleared before the comparison, because Python calls must not run
    // with an exception set.
    if (value == -1.0 && PyErr_Occurred() != nullptr) {
      if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw py::error_already_set();
      PyErr_Clear();
      return obj < py::int_(0) ? -HUGE_VAL : HUGE_VAL;
    }
    return value;
  }
  return py::float_(obj).cast<double>();
}

// obj as a float64 array, cast as NumPy casts safely (no copy when it
// already is one): integers, booleans and reals pass; complex numbers,
// text, bytes, dates, times, records and objects raise NumPy's TypeError.
py::array_t<double> as_double_array(const py::handle& obj) {
  const py::module_ numpy = py::module_::import("numpy");
  const py::object array = numpy.attr("asarray")(obj);
  // The strict cast has to happen in astype: by default array_t converts with forcecast, which
  // would let lossy casts through.
  return py::array_t<double>::ensure(
      array.attr("astype")(numpy.attr("float64"), "casting"_a = "safe", "copy"_a = false));
}

// A 2-D array's values in a fresh matrix.
Matrix<double> copy_matrix(const py::handle& obj, const std::string& what) {
  const py::array_t<double> array = as_double_array(obj);
  if (array.ndim() != 2) {
    throw py::value_error(what + " must be a 2-D array, not " + std::to_string(array.ndim()) + "-D");
  }
  // The engine's matrix counts rows and columns in ints, so this has to precede the narrowing
  // casts in resize.
  if (array.shape(0) > INT_MAX || array.shape(1) > INT_MAX) {
    throw py::value_error(what + " has too many rows or columns for the engine");
  }
  // Elements are read through the array's strides, so transposed or sliced input lands in the
  // right cells.
  const auto view = array.unchecked<2>();
  Matrix<double> matrix;
  matrix.resize(static_cast<int>(view.shape(0)), static_cast<int>(view.shape(1)));
  for (py::ssize_t i = 0; i < view.shape(0); i++) {
    double* row = matrix.m_matrix[i];
    for (py::ssize_t j = 0; j < view.shape(1); j++) row[j] = view(i, j);
  }
  return matrix;
}

template <class Values>
py::array_t<std::int64_t> int_array(const Values& values) {
  py::array_t<std::int64_t> array(static_cast<py::ssize_t>(values.size()));
  std::int64_t* out = array.mutable_data();
  for (int value : values) *out++ = value;
  return array;
}

}  // namespace

// PyErr_SetObject takes its own reference to text, so ours is dropped before error_already_set
// picks up the pending OSError. If decoding fails, that error is thrown instead.
void raise_os_error(const std::string& message) {
  PyObject* text = PyUnicode_DecodeFSDefaultAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
  if (text == nullptr) throw py::error_already_set();
  PyErr_SetObject(PyExc_OSError, text);
  Py_DECREF(text);
  throw py::error_already_set();
}

// Compares as Python ints and narrows last: 0 and -3 are refused, while 2**40 becomes INT_MAX. A
// returned 0 therefore comes from None alone.
int thread_count(const py::object& threads) {
  if (threads.is_none()) return 0;
  const py::int_ count = index_of(threads, "threads must be None or a positive int, not ");
  if (count < py::int_(1)) {
    throw py::value_error("threads must be a positive number, not " + text_of(threads));
  }
  // More threads than an int counts are as many as there are cores.
  return py::int_(INT_MAX) < count ? INT_MAX : count.cast<int>();
}

Matrix<double> to_cost_matrix(const py::handle& obj) {
  Matrix<double> matrix = copy_matrix(obj, "cost matrix");
  const std::string refusal = coopt::costs_refusal(matrix, "cost matrix");
  if (!refusal.empty()) throw py::value_error(refusal);
  return matrix;
}

Matrix<double> to_value_matrix(const py::handle& obj, const std::string& what) {
  Matrix<double> matrix = copy_matrix(obj, what);
  const std::string refusal = coopt::values_refusal(matrix, what);
  if (!refusal.empty()) throw py::value_error(refusal);
  return matrix;
}

std::vector<int> to_int_vector(const py::handle& obj, const std::string& what) {
  py::array array = py::module_::import("numpy").attr("asarray")(obj);
  if (array.ndim() != 1) {
    throw py::value_error(what + " must be a 1-D array, not " + std::to_string(array.ndim()) + "-D");
  }
  std::vector<int> values;
  // This comes before the kind test because NumPy gives an empty list the type float64, which
  // would be refused below.
  if (array.size() == 0) return values;
  const char kind = array.dtype().kind();
  if (kind != 'i' && kind != 'u') {
    throw py::value_error(what + " must hold integers, not values of type " + text_of(array.dtype()));
  }
  values.reserve(static_cast<std::size_t>(array.size()));
  const auto refuse = [&what](const std::string& value) {
    throw py::value_error(what + " holds " + value + ", beyond the int range");
  };
  // Unsigned values are compared as uint64: read as int64, 18446744073709551615 would turn into -1
  // and pass the range test.
  if (kind == 'u') {
    const auto view = py::array_t<std::uint64_t, py::array::forcecast>::ensure(array).unchecked<1>();
    for (py::ssize_t k = 0; k < view.shape(0); k++) {
      if (view(k) > static_cast<std::uint64_t>(INT_MAX)) refuse(std::to_string(view(k)));
      values.push_back(static_cast<int>(view(k)));
    }
  } else {
    const auto view = py::array_t<std::int64_t, py::array::forcecast>::ensure(array).unchecked<1>();
    for (py::ssize_t k = 0; k < view.shape(0); k++) {
      if (view(k) < INT_MIN || view(k) > INT_MAX) refuse(std::to_string(view(k)));
      values.push_back(static_cast<int>(view(k)));
    }
  }
  return values;
}

py::array_t<std::int64_t> to_array(const std::vector<int>& values) { return int_array(values); }
py::array_t<std::int64_t> to_array(const std::set<int>& values) { return int_array(values); }

py::array_t<double> to_array(const std::vector<double>& values) {
  py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
  // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
  if (!values.empty()) std::memcpy(array.mutable_data(), values.data(), sizeof(double) * values.size());
  return array;
}

py::array_t<double> to_array(const Matrix<double>& matrix) {
  py::array_t<double> array({static_cast<py::ssize_t>(matrix.m_rows), static_cast<py::ssize_t>(matrix.m_columns)});
  double* out = array.mutable_data();
  for (int i = 0; i < matrix.m_rows; i++) {
    // Each matrix row has its own pointer, so rows are copied one by one. The offset is computed
    // in size_t: row 49999 of 50000 columns starts at 2499950000, past INT_MAX.
    std::memcpy(out + static_cast<std::size_t>(i) * matrix.m_columns, matrix.m_matrix[i],
                sizeof(double) * static_cast<std::size_t>(matrix.m_columns));
  }
  return array;
}

py::list to_list(const std::vector<std::set<int>>& pairs) {
  py::list list;
  for (const auto& columns : pairs) list.append(to_array(columns));
  return list;
}

py::list to_list(const std::vector<std::vector<int>>& pairs) {
  py::list list;
  for (const auto& columns : pairs) list.append(to_array(columns));
  return list;
}

RowRange row_range(const py::object& rows, int row_count) {
  if (rows.is_none()) return {0, row_count - 1, ""};
  if (py::isinstance<py::slice>(rows)) {
    py::ssize_t s_start = 0, s_stop = 0, s_step = 0, length = 0;
    // compute clips as Python slicing does: with 10 rows, slice(-3, None) gives start 7 and length
    // 3, so rows 7 to 9, and slice(2, 100) ends at 9. A range is not clipped: range(2, 100) stays
    // 2 to 99.
    if (!rows.cast<py::slice>().compute(row_count, &s_start, &s_stop, &s_step, &length)) {
      throw py::error_already_set();
    }
    if (s_step != 1) throw py::value_error("rows must be a slice with step 1");
    if (length == 0) return {};
    return {s_start, s_start + length - 1, ""};
  }
  if (!py::isinstance(rows, py::module_::import("builtins").attr("range"))) {
    throw py::type_error("rows must be None, a range or a slice, not " + type_name(rows));
  }
  const py::object step = rows.attr("step");
  if (!step.equal(py::int_(1))) throw py::value_error("rows must be a range with step 1");
  const py::int_ start = rows.attr("start");
  const py::int_ stop = rows.attr("stop");
  if (!(start < stop)) return {};
  // The subtraction is done on Python ints, so a stop such as 10**30 survives it. As start <= last
  // by now, testing start against INT_MIN and last against INT_MAX covers both ends.
  const py::int_ last = py::reinterpret_steal<py::int_>(PyNumber_Subtract(stop.ptr(), py::int_(1).ptr()));
  if (py::int_(INT_MIN) <= start && last <= py::int_(INT_MAX)) {
    return {start.cast<long long>(), last.cast<long long>(), ""};
  }
  // The numbers only mark an empty range, so callers must look at beyond first. range(0, 2**31 +
  // 1) gives "0 and 2147483648".
  return {0, -1, text_of(start) + " and " + text_of(last)};
}

double pairs_within(const py::object& within) {
  const double value = real_of(within, "within must be a number, not ");
  // Written as negated comparisons so that NaN, for which both are false, is refused. An int such
  // as 10**400 arrives as infinity and fails the upper bound.
  if (!(value >= 0.0) || !(value <= coopt::LARGEST_COST)) {
    throw py::value_error("within must be a number from 0 to 1e300, not " + text_of(within));
  }
  return value;
}

std::optional<double> ranking_within(const py::object& within) {
  if (within.is_none()) return std::nullopt;
  // The same rule as the pairs' limit: the library refuses the rest alike.
  const double value = real_of(within, "within must be None or a number, not ");
  if (!(value >= 0.0) || !(value <= coopt::LARGEST_COST)) {
    throw py::value_error("within must be a number from 0 to 1e300, not " + text_of(within));
  }
  return value;
}

std::size_t ranking_count(const py::object& k) {
  const py::int_ count = index_of(k, "k must be an int, not ");
  // Zero passes. Both bounds are tested on the Python int, so 10**30 becomes 2**62 and the cast
  // below sees only values that fit long long.
  if (count < py::int_(0)) throw py::value_error("k must not be negative, not " + text_of(k));
  // More than fit in memory is as good as all of them.
  const py::int_ most(std::int64_t{1} << 62);
  if (most < count) return static_cast<std::size_t>(std::int64_t{1} << 62);
  return static_cast<std::size_t>(count.cast<long long>());
}

SolutionArguments solution_arguments(const py::object& cost, const py::object& alignment,
                                     const py::object& reduced) {
  SolutionArguments in;
  in.costs = to_cost_matrix(cost);
  if (alignment.is_none() != reduced.is_none()) {
    throw py::value_error("alignment and reduced go together: give both or neither");
  }
  in.given = !alignment.is_none();
  if (in.given) {
    in.alignment = to_int_vector(alignment, "alignment");
    in.reduced = to_value_matrix(reduced, "reduced");
  }
  return in;
}

// The view points into array's buffer, so it is valid only while a reference to that array is
// held.
coopt::CostsView ScipyCosts::view() const {
  return {array.data(), static_cast<int>(array.shape(0)), static_cast<int>(array.shape(1))};
}

CostsArray scipy_array(const py::handle& obj) {
  // NumPy's own conversion, with the flags scipy's C function gives it:
  // no forced cast, so an array casts safely or raises TypeError.
  auto& api = py::detail::npy_api::get();
  // PyArray_FromAny steals the descriptor reference, hence release(). The two zeros set no limits
  // on the number of dimensions, which callers test themselves.
  PyObject* array = api.PyArray_FromAny_(
      obj.ptr(), py::dtype::of<double>().release().ptr(), 0, 0,
      py::detail::npy_api::NPY_ARRAY_C_CONTIGUOUS_ | py::detail::npy_api::NPY_ARRAY_ALIGNED_ |
          py::detail::npy_api::NPY_ARRAY_ENSUREARRAY_,
      nullptr);
  if (array == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<CostsArray>(array);
}

namespace {

// Looks at all axes, so for a 3-D batch the number of matrices is bounded too.
void require_engine_size(const CostsArray& array) {
  for (py::ssize_t axis = 0; axis < array.ndim(); axis++) {
    if (array.shape(axis) > INT_MAX) {
      throw py::value_error("cost matrix has too many rows or columns for the engine");
    }
  }
}

// The member k of a batch as the single call takes it; its refusals
// (TypeError, ValueError) name it.
CostsArray batch_member_costs(const py::handle& member, std::size_t k) {
  // Refusals arrive as Python exceptions from NumPy's conversion or as the C++ value_error of
  // scipy_costs. Both get the index in front: "costs[3]: expected a matrix (2-D array), got a 1
  // array".
  try {
    return scipy_costs(member).array;
  } catch (py::error_already_set& error) {
    const bool type = error.matches(PyExc_TypeError);
    if (!type && !error.matches(PyExc_ValueError)) throw;
    const std::string message = batch_member(k) + text_of(error.value());
    if (type) throw py::type_error(message);
    throw py::value_error(message);
  } catch (const py::value_error& error) {
    throw py::value_error(batch_member(k) + error.what());
  }
}

}  // namespace

ScipyCosts scipy_costs(const py::handle& obj) {
  ScipyCosts costs{scipy_array(obj)};
  const py::ssize_t ndim = costs.array.ndim();
  if (ndim != 2) {
    throw py::value_error("expected a matrix (2-D array), got a " + std::to_string(ndim) + " array");
  }
  require_engine_size(costs.array);
  return costs;
}

std::string batch_member(std::size_t k) { return "costs[" + std::to_string(k) + "]: "; }

Batch scipy_batch(const py::handle& obj) {
  Batch batch;
  // An object array is treated as a sequence, so it can hold matrices of different shapes.
  const bool numbers = py::isinstance<py::array>(obj) && py::array(py::reinterpret_borrow<py::array>(obj)).dtype().kind() != 'O';
  if (numbers) {
    CostsArray whole = scipy_array(obj);
    if (whole.ndim() != 3) {
      throw py::value_error("expected a batch of matrices (3-D array or sequence of 2-D arrays), got a " +
                            std::to_string(whole.ndim()) + " array");
    }
    require_engine_size(whole);
    const int rows = static_cast<int>(whole.shape(1));
    const int columns = static_cast<int>(whole.shape(2));
    const std::size_t cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    for (py::ssize_t k = 0; k < whole.shape(0); k++) {
      // The array is C-ordered, so matrix k starts k * cells elements in: in shape (4, 2, 3),
      // matrix 2 starts at element 12.
      batch.views.push_back({whole.data() + static_cast<std::size_t>(k) * cells, rows, columns});
    }
    batch.arrays.push_back(std::move(whole));
    return batch;
  }
  // Text and bytes are iterable too, and would otherwise be taken apart element by element.
  if (!py::isinstance<py::iterable>(obj) || py::isinstance<py::str>(obj) || py::isinstance<py::bytes>(obj)) {
    throw py::type_error("costs must be a 3-D array or a sequence of 2-D arrays, not " + type_name(obj));
  }
  for (const py::handle member : py::reinterpret_borrow<py::iterable>(obj)) {
    batch.arrays.push_back(batch_member_costs(member, batch.arrays.size()));
  }
  for (const CostsArray& array : batch.arrays) {
    batch.views.push_back({array.data(), static_cast<int>(array.shape(0)), static_cast<int>(array.shape(1))});
  }
  return batch;
}

namespace {

// A fresh 1-D int64 array of count elements, unset.
py::object int64_array(std::size_t count) {
  auto& api = py::detail::npy_api::get();
  const Py_intptr_t size = static_cast<Py_intptr_t>(count);
  // Null data makes NumPy allocate the block. NewFromDescr steals the descriptor reference, so
  // nothing has to be released here.
  PyObject* array = api.PyArray_NewFromDescr_(api.PyArray_Type_,
                                              api.PyArray_DescrFromType_(py::detail::npy_api::NPY_INT64_),
                                              1, &size, nullptr, nullptr, 0, nullptr);
  if (array == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(array);
}

// Reads the data pointer straight from the array struct with no type or layout check, so it must
// be given an array made by int64_array.
std::int64_t* int64_data(const py::object& array) {
  return reinterpret_cast<std::int64_t*>(reinterpret_cast<py::detail::PyArray_Proxy*>(array.ptr())->data);
}

py::object int64_array(const std::vector<int>& values) {
  py::object array = int64_array(values.size());
  std::copy(values.begin(), values.end(), int64_data(array));
  return array;
}

}  // namespace

// Members are initialised in declaration order, so places_ must stay declared after the two arrays
// whose pointers it takes.
IndexArrays::IndexArrays(std::size_t count)
    : rows_(int64_array(count)), columns_(int64_array(count)), places_{int64_data(rows_), int64_data(columns_)} {}

// The tuple takes its own references to the arrays, and the caller owns the returned tuple.
PyObject* IndexArrays::release() {
  PyObject* pair = PyTuple_Pack(2, rows_.ptr(), columns_.ptr());
  if (pair == nullptr) throw py::error_already_set();
  return pair;
}

py::tuple assignment_pair(const coopt::LinearAssignment& found) {
  py::object rows = int64_array(found.rows);
  py::object columns = int64_array(found.columns);
  PyObject* pair = PyTuple_Pack(2, rows.ptr(), columns.ptr());
  if (pair == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::tuple>(pair);
}

// Serves as a guard before a result is read: each failing status listed throws, with prefix in
// front of the message.
void raise_for_status(coopt::AssignmentStatus status, const std::string& prefix) {
  switch (status) {
    case coopt::AssignmentStatus::OPTIMAL:
      return;
    case coopt::AssignmentStatus::INVALID_ENTRY:
      throw py::value_error(prefix + "matrix contains invalid numeric entries");
    case coopt::AssignmentStatus::INFEASIBLE:
      throw py::value_error(prefix + "cost matrix is infeasible");
    case coopt::AssignmentStatus::OUT_OF_RANGE:
      throw py::value_error(prefix + "cost matrix holds a cost beyond +-1e300, too large to solve safely");
  }
}

}  // namespace coopt_python
