/*
 * Sizes one NumPy block for a whole batch, then hands out each matrix's result as arrays viewing
 * it. The constructor fixes the layout, the engine writes through the raw pointers of places(),
 * and only then may pair(k) be read. The constructor and pair make Python objects and need the
 * GIL; writing through the pointers does not.
 */
#include "batch_results.h"

#include <pybind11/numpy.h>

#include <algorithm>

namespace coopt_python {

namespace py = pybind11;

namespace {

// A 1-D int64 array of count elements at data, owning them when data is
// null (a fresh block), else viewing them.
PyObject* int64_vector(std::size_t count, std::int64_t* data) {
  auto& api = py::detail::npy_api::get();
  const Py_intptr_t size = static_cast<Py_intptr_t>(count);
  // For memory it is given, NumPy takes the layout and write access from these flags.
  const int flags = data == nullptr ? 0
                                    : py::detail::npy_api::NPY_ARRAY_C_CONTIGUOUS_ |
                                          py::detail::npy_api::NPY_ARRAY_ALIGNED_ |
                                          py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  PyObject* array = api.PyArray_NewFromDescr_(api.PyArray_Type_,
                                              api.PyArray_DescrFromType_(py::detail::npy_api::NPY_INT64_),
                                              1, &size, nullptr, data, flags, nullptr);
  if (array == nullptr) throw py::error_already_set();
  return array;
}

}  // namespace

BatchResults::BatchResults(std::span<const coopt::CostsView> matrices) {
  offset_.reserve(matrices.size() + 1);
  std::size_t pairs = 0;
  for (const coopt::CostsView& view : matrices) {
    offset_.push_back(pairs);
    pairs += static_cast<std::size_t>(std::max(0, std::min(view.rows, view.columns)));
  }
  offset_.push_back(pairs);
  // Two int64 per pair, row and column. For a 2x3 and a 4x4 matrix, offset_ is 0, 2, 6 and the
  // block has 12 elements; matrix 1 has its rows from element 4 and its columns from 8.
  block_ = py::reinterpret_steal<py::object>(int64_vector(2 * pairs, nullptr));
  auto* data = reinterpret_cast<std::int64_t*>(reinterpret_cast<py::detail::PyArray_Proxy*>(block_.ptr())->data);
  places_.reserve(matrices.size());
  for (std::size_t k = 0; k < matrices.size(); k++) {
    std::int64_t* rows = data + 2 * offset_[k];
    places_.push_back({rows, rows + (offset_[k + 1] - offset_[k])});
  }
}

py::object BatchResults::view(std::int64_t* first, std::size_t count) {
  py::object array = py::reinterpret_steal<py::object>(int64_vector(count, first));
  // SetBaseObject takes the reference it is given.
  if (py::detail::npy_api::get().PyArray_SetBaseObject_(array.ptr(), block_.inc_ref().ptr()) != 0) {
    throw py::error_already_set();
  }
  return array;
}

py::tuple BatchResults::pair(std::size_t k) {
  // The closing total in offset_ makes k + 1 valid for the last matrix too.
  const std::size_t count = offset_[k + 1] - offset_[k];
  py::object row_ind = view(places_[k].rows, count);
  py::object col_ind = view(places_[k].columns, count);
  PyObject* pair = PyTuple_Pack(2, row_ind.ptr(), col_ind.ptr());
  if (pair == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::tuple>(pair);
}

}  // namespace coopt_python
