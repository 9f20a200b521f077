/*
 * Binds Python call arguments to named slots and converts them to C++ values with errors worded
 * like Python's own. Params merges positional and keyword arguments into one list in parameter
 * order, and the to_* functions then convert single slots, prefixing most messages with the
 * argument's name. Failures leave through raise, which pairs a pending Python error with a C++
 * exception, so the GIL must be held throughout. List and optional converters are built on the
 * scalar ones and share their rules.
 */
#include "args.hpp"

#include <cstring>

namespace zolt::py_args {

void raise(PyObject* type, const std::string& message) {
    // The error must be set before the throw, because error_already_set picks up the pending
    // Python error when constructed.
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

namespace {

[[noreturn]] void type_error(const char* name, const std::string& reason) {
    raise(PyExc_TypeError, std::string("argument '") + name + "': " + reason);
}

// Re-raises the pending Python error as "argument 'NAME': <its text>" with the same class.
[[noreturn]] void rethrow_with_name(const char* name) {
    // Constructing err takes the pending error and clears it, so raise can set a new one.
    py::error_already_set err;
    PyObject* cls = err.type().ptr();
    // Subclasses are reduced to their base class because some cannot be built from one message:
    // the UnicodeEncodeError of a lone surrogate in to_str comes out as ValueError. Errors outside
    // these three classes pass on unchanged.
    if (PyErr_GivenExceptionMatches(cls, PyExc_TypeError)) cls = PyExc_TypeError;
    else if (PyErr_GivenExceptionMatches(cls, PyExc_OverflowError)) cls = PyExc_OverflowError;
    else if (PyErr_GivenExceptionMatches(cls, PyExc_ValueError)) cls = PyExc_ValueError;
    else throw err;
    raise(cls, std::string("argument '") + name + "': " + py::str(err.value()).cast<std::string>());
}

}  // namespace

// Slots start as None, so an omitted optional argument reads the same as an explicit None. names_
// must be initialised before values_, which takes its size from it.
Params::Params(const char* function, std::vector<const char*> names, std::size_t required, const py::args& args,
               const py::kwargs& kwargs)
    : names_(std::move(names)), values_(names_.size(), py::none()) {
    const std::string fn = std::string(function) + "()";
    if (args.size() > names_.size()) {
        raise(PyExc_TypeError, fn + " takes at most " + std::to_string(names_.size()) + " argument" +
                                   (names_.size() == 1 ? "" : "s") + " (" + std::to_string(args.size()) +
                                   " given)");
    }
    std::vector<bool> set(names_.size(), false);
    for (std::size_t k = 0; k < args.size(); ++k) {
        values_[k] = py::reinterpret_borrow<py::object>(args[k]);
        set[k] = true;
    }
    for (auto item : kwargs) {
        const std::string key = py::str(item.first).cast<std::string>();
        std::size_t k = 0;
        while (k < names_.size() && key != names_[k]) ++k;
        if (k == names_.size()) raise(PyExc_TypeError, fn + " got an unexpected keyword argument '" + key + "'");
        // Catches a slot already filled by position: compute_rdf(x, "a", query="b") finds query at
        // k = 1 and reports position 2.
        if (set[k]) {
            raise(PyExc_TypeError, "argument for " + fn + " given by name ('" + key + "') and position (" +
                                       std::to_string(k + 1) + ")");
        }
        values_[k] = py::reinterpret_borrow<py::object>(item.second);
        set[k] = true;
    }
    for (std::size_t k = 0; k < required; ++k) {
        // Tests whether the slot was filled, not its value, so an explicit None passes here and is
        // left to the converter.
        if (!set[k]) {
            raise(PyExc_TypeError, fn + " missing required argument '" + names_[k] + "' (pos " +
                                       std::to_string(k + 1) + ")");
        }
    }
}

std::string type_name(py::handle value) { return Py_TYPE(value.ptr())->tp_name; }

std::string to_str(py::handle value, const char* name) {
    if (!PyUnicode_Check(value.ptr())) type_error(name, "'" + type_name(value) + "' object is not an instance of 'str'");
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
    if (data == nullptr) rethrow_with_name(name);
    // The buffer belongs to the str object, so it is copied; using size keeps embedded null
    // characters.
    return std::string(data, static_cast<std::size_t>(size));
}

double to_f64(py::handle value, const char* name) {
    const double v = PyFloat_AsDouble(value.ptr());
    // -1.0 is both a valid result and the failure signal, so only a pending error tells them
    // apart.
    if (v == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        type_error(name, "must be real number, not " + type_name(value));
    }
    return v;
}

std::uint64_t to_u64(py::handle value, const char* name) {
    // Floats are refused even when whole: 3.0 raises TypeError, while integers and objects with
    // __index__ go on.
    if (PyFloat_Check(value.ptr())) type_error(name, "'float' object cannot be interpreted as an integer");
    PyObject* index = PyNumber_Index(value.ptr());
    if (index == nullptr) rethrow_with_name(name);
    // PyNumber_Index returns a new reference; owned releases it on the throwing paths too.
    const py::object owned = py::reinterpret_steal<py::object>(index);
    if (PyObject_RichCompareBool(index, py::int_(0).ptr(), Py_LT) == 1) {
        raise(PyExc_OverflowError, std::string("argument '") + name + "': can't convert negative int to unsigned");
    }
    const unsigned long long v = PyLong_AsUnsignedLongLong(index);
    // 2**64 - 1 equals the failure signal but is valid, so the pending error decides; 2**64 raises
    // OverflowError.
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) rethrow_with_name(name);
    return static_cast<std::uint64_t>(v);
}

bool to_bool(py::handle value, const char* name) {
    if (value.ptr() == Py_True) return true;
    if (value.ptr() == Py_False) return false;
    const std::string tn = type_name(value);
    // Ordinary truthiness is not accepted, so 1 or None raises TypeError. NumPy's boolean scalar
    // is recognised by type name, which differs between NumPy releases.
    if (tn == "numpy.bool" || tn == "numpy.bool_") return PyObject_IsTrue(value.ptr()) == 1;
    type_error(name, "'" + tn + "' object is not an instance of 'bool'");
}

std::vector<py::object> to_items(py::handle value, const char* name) {
    // A str is itself a sequence and would otherwise be split into characters.
    if (PyUnicode_Check(value.ptr())) type_error(name, "a 'str' is not accepted as a sequence");
    if (!PySequence_Check(value.ptr())) type_error(name, "'" + type_name(value) + "' object is not a sequence");
    const Py_ssize_t n = PySequence_Size(value.ptr());
    if (n < 0) rethrow_with_name(name);
    std::vector<py::object> items;
    items.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t k = 0; k < n; ++k) {
        PyObject* item = PySequence_GetItem(value.ptr(), k);
        if (item == nullptr) rethrow_with_name(name);
        // PySequence_GetItem returns a new reference, which the vector takes over.
        items.push_back(py::reinterpret_steal<py::object>(item));
    }
    return items;
}

std::vector<std::uint64_t> to_u64_list(py::handle value, const char* name) {
    std::vector<std::uint64_t> out;
    for (const auto& item : to_items(value, name)) out.push_back(to_u64(item, name));
    return out;
}

std::vector<double> to_f64_list(py::handle value, const char* name) {
    std::vector<double> out;
    for (const auto& item : to_items(value, name)) out.push_back(to_f64(item, name));
    return out;
}

std::vector<std::string> to_str_list(py::handle value, const char* name) {
    std::vector<std::string> out;
    for (const auto& item : to_items(value, name)) out.push_back(to_str(item, name));
    return out;
}

std::optional<std::string> to_opt_str(py::handle value, const char* name) {
    // None becomes nullopt, so an empty string or, in the numeric versions, 0 remains a real
    // value.
    if (value.is_none()) return std::nullopt;
    return to_str(value, name);
}

std::optional<double> to_opt_f64(py::handle value, const char* name) {
    if (value.is_none()) return std::nullopt;
    return to_f64(value, name);
}

std::optional<std::uint64_t> to_opt_u64(py::handle value, const char* name) {
    if (value.is_none()) return std::nullopt;
    return to_u64(value, name);
}

std::optional<bool> to_opt_bool(py::handle value, const char* name) {
    if (value.is_none()) return std::nullopt;
    return to_bool(value, name);
}

}  // namespace zolt::py_args
