#pragma once
// How the item catalogue makes its records from the game's TDF files: a unit file's
// [UNITINFO] section with the movement classes of "gamedata\moveinfo.tdf", and the
// sections of a feature file. The catalogue lists the files and builds the tree.
#include "editor/itemcatalog.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TdfFile;
class TdfNode;

// Loads a TDF file through the game's file system. False when it is missing, empty
// or does not parse: a damaged data file is left out of the catalogue rather than
// ending the program.
bool LoadCatalogTdf(TdfFile& tdf, const std::string& path);

// "<folder>\<name><extension>" when the value is a plain file name (or empty, which
// names no file) and the path fits a record's fixed field; nullopt otherwise.
std::optional<std::string> CatalogPath(std::string_view folder, const char* name,
                                       std::string_view extension);

// The unit or building a [UNITINFO] section describes, footprint included;
// moveInfo is null when "gamedata\moveinfo.tdf" is missing. Nullopt for a bmcode
// other than 0 or 1 and for a record whose model path or name would not fit.
std::optional<CatalogUnit> ReadCatalogUnit(const TdfNode& unitInfo, const TdfFile* moveInfo);

// The feature types of a feature file's top-level sections, in file order. An
// imposed category (the folder's) replaces each section's own "category".
std::vector<CatalogFeature> ReadCatalogFeatures(const TdfFile& file,
                                                const std::optional<std::string>& category);
