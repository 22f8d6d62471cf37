# The window: the program entry, the main window TForm1 and the small
# stand-ins it needs (src/ui). Everything but the entry is the library
# tambrel_ui, so the tests drive the same window the program shows.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(tambrel_ui STATIC
  uMain.cpp
  uMain.h
  uMain.ui
  ui/ApplicationTitle.cpp
  ui/ErrorReport.cpp
  ui/FormFonts.cpp
  ui/FormScaling.cpp
  ui/MessageBox.cpp
  ui/TApplication.cpp
  ui/TApplication.h
  ui/TOpenDialog.cpp
  ui/TRadioGroup.cpp
  ui/TRadioGroup.h
  resources/tambrel.qrc
)
set_target_properties(tambrel_ui PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
target_include_directories(tambrel_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tambrel_ui PUBLIC tambrel_core Qt6::Widgets PRIVATE tambrel_warnings)

add_executable(tambrel Tambrel.cpp)
target_link_libraries(tambrel PRIVATE tambrel_ui tambrel_warnings)
# The program finds its templates in Data/ beside it.
add_dependencies(tambrel tambrel_templates)
