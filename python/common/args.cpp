/*
 * Binds the arguments of a Python call to declared parameters and converts single values to C++
 * types, with error texts that name the argument. Params sorts positional and keyword values into
 * declaration order and fills in defaults; the to_ functions are then applied to the values one by
 * one, and the list and optional forms are built on the single ones. Failures leave as a Python
 * exception thrown through C++, so callers need no return codes. Everything here touches Python
 * objects and needs the GIL.
 */
#include "common/args.hpp"

#include <cstring>
#include <map>
#include <utility>

#include "common/api.hpp"

namespace zolt::py_args {

// error_already_set takes over the pending error when it is constructed, so the error must be set
// first.
void raise(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

namespace {

[[noreturn]] void type_error(const char* name, const std::string& reason) {
    raise(PyExc_TypeError, std::string("argument '") + name + "': " + reason);
}

// Re-raises the pending Python error as "argument 'NAME': <its text>" with the same class.
[[noreturn]] void rethrow_with_name(const char* name) {
    // Fetching the error clears Python's error indicator, which leaves it free for the new one.
    py::error_already_set err;
    PyObject* cls = err.type().ptr();
    // Subclasses are reduced to their base because some cannot be made from a message alone:
    // UnicodeEncodeError takes five arguments and becomes ValueError. Errors outside these three
    // classes are thrown on unchanged.
    if (PyErr_GivenExceptionMatches(cls, PyExc_TypeError)) cls = PyExc_TypeError;
    else if (PyErr_GivenExceptionMatches(cls, PyExc_OverflowError)) cls = PyExc_OverflowError;
    else if (PyErr_GivenExceptionMatches(cls, PyExc_ValueError)) cls = PyExc_ValueError;
    else throw err;
    raise(cls, std::string("argument '") + name + "': " + py::str(err.value()).cast<std::string>());
}

// The declared default of parameter k of `qualname` as a Python value (None when it has none),
// read once with ast.literal_eval and kept for the life of the process.
py::handle declared_default(std::string_view qualname, std::size_t k) {
    // Allocated and never freed, since destroying the Python objects at process exit could come
    // after the interpreter has shut down.
    static auto* cache = new std::map<std::pair<std::string, std::size_t>, py::object>();
    const std::pair key{std::string(qualname), k};
    auto it = cache->find(key);
    if (it == cache->end()) {
        const std::string& text = py_api::parameters(qualname)[k].default_text;
        // The text 'grid' with its quotes becomes the string grid. The same object is handed to
        // every later call, so a mutable default must not be changed by its user.
        py::object value = text.empty() ? py::none() : py::module_::import("ast").attr("literal_eval")(text);
        it = cache->emplace(key, std::move(value)).first;
    }
    return it->second;
}

}  // namespace

Params::Params(std::string_view qualname, const py::args& args, const py::kwargs& kwargs) {
    const std::vector<py_api::Parameter>& declared = py_api::parameters(qualname);
    const std::size_t n = declared.size();
    values_.assign(n, py::none());
    // Errors name the function as it is called: a constructor by its class.
    std::string_view shown = py_api::short_name(qualname);
    // "Builder.__init__" is reported as "Builder()".
    if (shown == "__init__") shown = qualname.substr(0, qualname.find('.'));
    const std::string fn = std::string(shown) + "()";
    if (args.size() > n) {
        raise(PyExc_TypeError, fn + " takes at most " + std::to_string(n) + " argument" + (n == 1 ? "" : "s") + " (" +
                                   std::to_string(args.size()) + " given)");
    }
    // set records that a value was passed at all, even None; given_ below records that it is not
    // None.
    std::vector<bool> set(n, false);
    for (std::size_t k = 0; k < args.size(); ++k) {
        values_[k] = py::reinterpret_borrow<py::object>(args[k]);
        set[k] = true;
    }
    for (auto item : kwargs) {
        const std::string key = py::str(item.first).cast<std::string>();
        std::size_t k = 0;
        while (k < n && key != declared[k].name) ++k;
        if (k == n) raise(PyExc_TypeError, fn + " got an unexpected keyword argument '" + key + "'");
        // Keywords are unique within kwargs, so a slot already set was filled by position. The
        // position in the text counts from 1.
        if (set[k]) {
            raise(PyExc_TypeError, "argument for " + fn + " given by name ('" + key + "') and position (" +
                                       std::to_string(k + 1) + ")");
        }
        values_[k] = py::reinterpret_borrow<py::object>(item.second);
        set[k] = true;
    }
    for (std::size_t k = 0; k < n; ++k) {
        // An explicit None satisfies a required parameter; its converter decides whether None is
        // acceptable.
        if (declared[k].default_text.empty() && !set[k]) {
            raise(PyExc_TypeError, fn + " missing required argument '" + declared[k].name + "' (pos " +
                                       std::to_string(k + 1) + ")");
        }
        given_.push_back(!values_[k].is_none());
        // None stands for "use the default": with a declared default of 1, passing None gives the
        // value 1 and given false. Without a default the value stays None.
        if (!given_[k]) values_[k] = py::reinterpret_borrow<py::object>(declared_default(qualname, k));
    }
}

std::string type_name(py::handle value) { return Py_TYPE(value.ptr())->tp_name; }

std::string to_str(py::handle value, const char* name) {
    if (!PyUnicode_Check(value.ptr())) type_error(name, "'" + type_name(value) + "' object is not an instance of 'str'");
    // The explicit size keeps embedded zero characters. The buffer belongs to the Python string,
    // so it is copied; a lone surrogate has no UTF-8 form and fails here.
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
    if (data == nullptr) rethrow_with_name(name);
    return std::string(data, static_cast<std::size_t>(size));
}

double to_f64(py::handle value, const char* name) {
    const double v = PyFloat_AsDouble(value.ptr());
    // -1.0 is also a valid value, so only a pending error tells failure apart.
    if (v == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        type_error(name, "must be real number, not " + type_name(value));
    }
    return v;
}

std::uint64_t to_u64(py::handle value, const char* name) {
    // 3.0 is refused, not truncated. Other types go through __index__, so NumPy integers are
    // accepted.
    if (PyFloat_Check(value.ptr())) type_error(name, "'float' object cannot be interpreted as an integer");
    PyObject* index = PyNumber_Index(value.ptr());
    if (index == nullptr) rethrow_with_name(name);
    const py::object owned = py::reinterpret_steal<py::object>(index);
    // Tested separately so that -1 gets this text instead of the conversion's own message.
    if (PyObject_RichCompareBool(index, py::int_(0).ptr(), Py_LT) == 1) {
        raise(PyExc_OverflowError, std::string("argument '") + name + "': can't convert negative int to unsigned");
    }
    const unsigned long long v = PyLong_AsUnsignedLongLong(index);
    // All bits set is the valid value 2^64 - 1, hence the second test; 2^64 itself raises
    // OverflowError.
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) rethrow_with_name(name);
    return static_cast<std::uint64_t>(v);
}

bool to_bool(py::handle value, const char* name) {
    // Compared by identity, so 1 and 0 are refused. NumPy's own bool type goes by either of two
    // names, depending on its version.
    if (value.ptr() == Py_True) return true;
    if (value.ptr() == Py_False) return false;
    const std::string tn = type_name(value);
    if (tn == "numpy.bool" || tn == "numpy.bool_") return PyObject_IsTrue(value.ptr()) == 1;
    type_error(name, "'" + tn + "' object is not an instance of 'bool'");
}

std::vector<py::object> to_items(py::handle value, const char* name) {
    // A string is a sequence to Python, and "abc" would otherwise pass as three items.
    if (PyUnicode_Check(value.ptr())) type_error(name, "a 'str' is not accepted as a sequence");
    if (!PySequence_Check(value.ptr())) type_error(name, "'" + type_name(value) + "' object is not a sequence");
    // The length is read once. If the sequence shrinks meanwhile, the failing read raises its
    // IndexError unchanged. Sets and generators are refused above.
    const Py_ssize_t n = PySequence_Size(value.ptr());
    if (n < 0) rethrow_with_name(name);
    std::vector<py::object> items;
    items.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t k = 0; k < n; ++k) {
        PyObject* item = PySequence_GetItem(value.ptr(), k);
        if (item == nullptr) rethrow_with_name(name);
        items.push_back(py::reinterpret_steal<py::object>(item));
    }
    return items;
}

std::vector<std::uint64_t> to_u64_list(py::handle value, const char* name) {
    std::vector<std::uint64_t> out;
    // A bad item is reported under the name of the whole list, without its index.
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
    // Only None means absent; an empty string is returned as a value.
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
    // False is a value here and stays distinct from None.
    if (value.is_none()) return std::nullopt;
    return to_bool(value, name);
}

}  // namespace zolt::py_args
