// Partial results as Python dicts and back: each partial type lists its fields once (name and
// member), and the dict a task returns is read back field by field for the merge.
#pragma once
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "common/args.hpp"
#include "common/errors.hpp"

namespace zolt::py_partials {

namespace py = pybind11;

template <typename T>
class PartialCodec {
public:
    // A field stored as a member of T: float64 or uint64 arrays, unsigned integers, floats.
    template <typename V>
    PartialCodec& field(const char* name, V T::*member) {
        return custom(name, [member](const T& t) { return convert(t.*member); },
                      [member, name](py::handle value, T& t) { read(value, name, t.*member); });
    }
    // A field with its own conversions.
    PartialCodec& custom(const char* name, std::function<py::object(const T&)> to,
                         std::function<void(py::handle, T&)> from) {
        fields_.push_back({name, std::move(to), std::move(from)});
        return *this;
    }

    py::dict to_dict(const T& value) const {
        py::dict out;
        for (const auto& f : fields_) out[f.name] = f.to(value);
        return out;
    }
    // Raises TypeError for a value that is not a dict, KeyError for a missing field.
    T from_dict(py::handle value) const {
        if (!PyDict_Check(value.ptr())) py_args::raise(PyExc_TypeError, "a partial result must be a dict");
        const py::dict d = py::reinterpret_borrow<py::dict>(value);
        T out;
        for (const auto& f : fields_) {
            if (!d.contains(f.name)) py_args::raise(PyExc_KeyError, std::string("partial result without \"") + f.name + "\"");
            f.from(d[f.name], out);
        }
        return out;
    }

private:
    struct Field {
        const char* name;
        std::function<py::object(const T&)> to;
        std::function<void(py::handle, T&)> from;
    };

    static py::object convert(double v) { return py::float_(v); }
    static py::object convert(std::uint64_t v) { return py::int_(v); }
    template <typename E>
    static py::object convert(const std::vector<E>& v) {
        py::array_t<E> out(static_cast<py::ssize_t>(v.size()));
        std::copy(v.begin(), v.end(), out.mutable_data());
        return std::move(out);
    }
    static void read(py::handle value, const char* name, double& out) { out = py_args::to_f64(value, name); }
    static void read(py::handle value, const char* name, std::uint64_t& out) { out = py_args::to_u64(value, name); }
    // Counts: whole numbers from 0 to 2^64 - 1 in an array of any numeric type; a negative,
    // fractional or larger value is a ValueError naming its bin.
    static void read(py::handle value, const char* name, std::vector<std::uint64_t>& out) {
        const py::array array = py::array::ensure(py::reinterpret_borrow<py::object>(value));
        if (!array || array.ndim() != 1) py_args::raise(PyExc_ValueError, std::string(name) + " must be a one-dimensional array");
        const char kind = array.dtype().kind();
        const auto refuse = [name](std::size_t bin, const std::string& shown) {
            py_args::raise(PyExc_ValueError, fmt::format("{}[{}] is {}: {} are whole numbers from 0 to 2**64 - 1", name,
                                                         bin, shown, name));
        };
        out.assign(static_cast<std::size_t>(array.shape(0)), 0);
        if (kind == 'u') {
            const auto a = py::array_t<std::uint64_t, py::array::c_style | py::array::forcecast>::ensure(array);
            std::copy(a.data(), a.data() + a.shape(0), out.begin());
        } else if (kind == 'i') {
            const auto a = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(array);
            for (std::size_t k = 0; k < out.size(); ++k) {
                if (a.data()[k] < 0) refuse(k, std::to_string(a.data()[k]));
                out[k] = static_cast<std::uint64_t>(a.data()[k]);
            }
        } else if (kind == 'f') {
            const auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(array);
            for (std::size_t k = 0; k < out.size(); ++k) {
                const double v = a.data()[k];
                if (!(v >= 0.0 && v < 18446744073709551616.0) || v != std::floor(v)) refuse(k, fmt::format("{}", v));
                out[k] = static_cast<std::uint64_t>(v);
            }
        } else {
            py_args::raise(PyExc_ValueError, fmt::format("{} must be an array of numbers (got dtype kind '{}')", name, kind));
        }
    }
    template <typename E>
    static void read(py::handle value, const char* name, std::vector<E>& out) {
        const auto array = py::array_t<E, py::array::c_style | py::array::forcecast>::ensure(py::reinterpret_borrow<py::object>(value));
        if (!array || array.ndim() != 1) {
            py_args::raise(PyExc_ValueError, std::string(name) + " must be a one-dimensional array");
        }
        out.assign(array.data(), array.data() + array.shape(0));
    }

    std::vector<Field> fields_;
};

// The merge of a sequence of partial-result dicts: each read by the codec, added to the total
// by `merge` (a mismatch is a ValueError) and the total written back.
template <typename T, typename Merge>
py::dict merge_dicts(const PartialCodec<T>& codec, py::handle parts, Merge merge) {
    T total{};
    for (const py::object& item : py_args::to_items(parts, "parts")) {
        const T part = codec.from_dict(item);
        py_errors::value_error([&] { merge(total, part); });
    }
    return codec.to_dict(total);
}

}  // namespace zolt::py_partials
