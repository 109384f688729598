// coopt.linear_sum_assignment as a function of the C API itself: scipy's
// function is called per frame in tight loops, where pybind11's dispatch
// and its arrays' set-up cost a third of a small call.
#ifndef COOPT_PYTHON_DROP_IN_CALL_H
#define COOPT_PYTHON_DROP_IN_CALL_H

#include <pybind11/pybind11.h>

namespace coopt_python {

// The function object (cost_matrix, maximize=False), with doc as its
// docstring; its signature for inspect comes from text_signature
// ("(cost_matrix, maximize=False)").
pybind11::object drop_in_function(pybind11::module_& module, const char* doc);

}  // namespace coopt_python

#endif
