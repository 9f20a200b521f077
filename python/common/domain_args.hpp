// Conversions of the arguments that name the toolkit's own choices (packing modes, tacticities,
// RDF exclusions) and of paths: one place that spells each choice as the core does.
#pragma once
#include <array>
#include <optional>
#include <string>

#include <pybind11/pybind11.h>

#include "zolt/analysis/rdf.hpp"
#include "zolt/assembly/recipe.hpp"
#include "zolt/construct/polymer_params.hpp"

namespace zolt::py_args {

// "grid" or "grow"; ValueError "packing must be 'grid' or 'grow' (got '...')" otherwise.
assembly::Packing packing_arg(pybind11::handle value);

// "uff" or "gaff2"; "am1bcc" or "gasteiger"; "tip3p" or "spce"; ValueError naming the choices
// otherwise.
assembly::ForceFieldChoice force_field_arg(pybind11::handle value);
forcefield::ChargeMethod charge_method_arg(pybind11::handle value);
forcefield::WaterModel water_model_arg(pybind11::handle value);

// None: absent; "isotactic", "syndiotactic", "atactic" (exact): that tacticity; ValueError for
// any other string, TypeError for anything but None and str.
std::optional<construct::Tacticity> tacticity_arg(pybind11::handle value, const char* arg_name);

// None: no exclusion; a name of kRdfExclusionNames: that exclusion; ValueError
// 'exclude must be None or "molecule"' for any other string.
analysis::RdfExclusion rdf_exclusion_arg(pybind11::handle value);

// None: absent; a sequence of degrees, one per chain (`n_chains` of them); or a dict with "kind"
// ("schulz_zimm", "flory", "uniform"), "mean_degree" and "dispersity" (not for "flory").
// ValueError for a faulty value, naming it.
std::optional<construct::LengthDistribution> length_distribution_arg(pybind11::handle value, std::uint64_t n_chains);

// None: no end groups; a dict with "head" and/or "tail", each a SMILES string (or None).
// TypeError for another type, ValueError for another key.
construct::EndGroupSmiles end_groups_arg(pybind11::handle value);

// None: the whole cell; a dict with one key as in a recipe: {"slab": {"axis": "z", "from": f,
// "to": f}}, {"box": {"from": [f, f, f], "to": [f, f, f]}} (fractions of the cell) or
// {"sphere": {"center": [f, f, f], "radius": Å}}. TypeError for another type, ValueError for a
// faulty shape or value.
std::optional<assembly::Region> region_arg(pybind11::handle value);

// str or any os.PathLike, as os.fspath gives it.
std::string path_arg(pybind11::handle value, const char* arg_name);

// Three edge lengths; ValueError "Box size must be a list of 3 floats" for another length, and
// for an edge that is not a positive finite number.
std::array<double, 3> box_size_arg(pybind11::handle value);

// A target density (g/cm³); ValueError unless it is a positive finite number.
double density_arg(pybind11::handle value);

}  // namespace zolt::py_args
