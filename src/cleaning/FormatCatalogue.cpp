/*
 * Holds the fixed table of formats and turns a format index into the path of its template file.
 * TemplatePath looks up the row, asks the file system for the running executable's path and leaves
 * the text work to TemplatePathBeside. The rows view string literals, so copies of a row stay
 * valid for the whole run.
 */
#include "cleaning/FormatCatalogue.h"

#include "platform/PathParts.h"

#include <array>

namespace tambrel::cleaning {
namespace {

// The order is the format index, and the format list shows the rows in it.
constexpr std::array<FormatRow, kFormatCount> kFormats = {{
    {"Mapa (*.kxm)", "Mapa.kxm"},
    {"Materiais (*.kxd)", "Material.kxd"},
    {"Tree (*.kxd)", "Tree.kxd"},
    {"WaterPlane (*.kxd)", "WaterPlane.kxd"},
    {"AnimObjects (*.kxd)", "AnimObjects.kxd"},
    {"Skybox (*.kxd)", "Skybox.kxd"},
    {"RayEffects (*.kxd)", "RayEffects.kxd"},
    {"Project (*.kxp)", "Project.kxp"},
    {"Objeto (*.kxd)", "Objeto.kxd"},
    {"MD3Actors (*.kxd)", "MD3Actors.kxd"},
    {"MapIndex (*.kxi)", "MapIndex.kxi"},
    {"MainChar (*.kxd)", "MainChar.kxd"},
    {"MainCharMD3 (*.kxd)", "MainCharMD3.kxd"},
    {"MainCamera (*.kxd)", "MainCamera.kxd"},
    {"Light (*.kxd)", "Light.kxd"},
    {"HeightMap (*.kxd)", "HeightMap.kxd"},
    {"FireEfects (*.kxd)", "FireEfects.kxd"},
    {"Camera (*.kxd)", "Camera.kxd"},
    {"Audio (*.kxd)", "Audio.kxd"},
    {"MainCharWeapons (*.kxd)", "MainCharWeapons.kxd"},
    {"Language (*.xml)", "lang.xml"},
    {"MainCharSMD (*.kxd)", "MainCharSMD.kxd"},
}};

constexpr std::string_view kTemplateFolder = "Data";

}  // namespace

std::span<const FormatRow, kFormatCount> AllFormats() { return kFormats; }

// The range test comes before the cast, which would turn -1 into a huge position. Indices -1 and
// 22 both give an empty result.
std::optional<FormatRow> FindFormat(int index) {
  if (index < 0 || index >= kFormatCount) return std::nullopt;
  return kFormats[static_cast<size_t>(index)];
}

std::string TemplatePathBeside(std::string_view executable_path, std::string_view template_file) {
  // With the last separator at offset 6, the first 7 characters are kept, separator included, so
  // none is added before the template folder. Without a separator the folder part is empty and the
  // result is a relative path.
  const size_t last = executable_path.find_last_of(kFolderEnds);
  std::string path(last == std::string_view::npos ? std::string_view()
                                                  : executable_path.substr(0, last + 1));
  path.append(kTemplateFolder);
  path.push_back(kPathSeparator);
  path.append(template_file);
  return path;
}

Status TemplatePath(FileSystem& fs, int index, std::string* path) {
  const std::optional<FormatRow> row = FindFormat(index);
  if (!row) return Status::InvalidArgument("no format has the index " + std::to_string(index));
  std::string executable;
  Status status = fs.ExecutablePath(&executable);
  if (!status.ok()) return status;
  *path = TemplatePathBeside(executable, row->template_file);
  return Status::Ok();
}

}  // namespace tambrel::cleaning
