# Build speed. Eighty test programs link the same libraries and most files include Qt's
# widget headers: a faster linker and precompiled headers take the bulk off a fresh build.
# Both only speed the build up; without mold or with TVL_PRECOMPILED_HEADERS=OFF it builds the
# same programs.
option(TVL_PRECOMPILED_HEADERS "Precompile the Qt headers of the widget libraries and the tests" ON)
option(TVL_MOLD "Link with mold when the compiler can use it" ON)
if(TVL_MOLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=mold TVL_HAVE_MOLD)
  if(TVL_HAVE_MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
endif()
if(TVL_PRECOMPILED_HEADERS)
  # The headers most files include, not whole modules: QtGui's module header alone brings in
  # OpenGL and Vulkan, and a large header costs every file that loads it.
  set(TVL_PCH_HEADERS
      <QApplication> <QWidget> <QDialog> <QLabel> <QPushButton> <QLineEdit> <QCheckBox> <QComboBox>
      <QTreeView> <QTreeWidget> <QMenu> <QAction> <QVBoxLayout> <QFrame> <QScrollBar> <QSlider>
      <QStatusBar> <QPainter> <QImage> <QKeyEvent> <QMouseEvent> <QScreen> <QTimer> <QPointer>
      <QFile> <QDir> <QFileInfo> <QString> <QStringList> <QByteArray> <QHash> <QList>
      <functional> <memory> <optional> <vector>)
  # A header built with other macros is not used, silently: -Winvalid-pch says so, without
  # failing the build.
  add_compile_options(-Winvalid-pch -Wno-error=invalid-pch)
  # Every widget library reuses one header (tvl_pch_widgets). It is made in a folder of its
  # own, added before the libraries: CMake writes a reused header while it generates the
  # owning folder, and a fresh configure fails when a library's folder comes first.
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/pch ${CMAKE_BINARY_DIR}/pch)
endif()

# tvl_add_library(NAME [QT Core Gui Widgets ...] [DEPS targets...])
# A static library of every .cpp/.h in the calling folder (not recursive).
function(tvl_add_library name)
  cmake_parse_arguments(ARG "" "" "QT;DEPS;EXTRA" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${name} STATIC ${srcs} ${ARG_EXTRA})
  if(TVL_PRECOMPILED_HEADERS AND "Widgets" IN_LIST ARG_QT)
    target_precompile_headers(${name} REUSE_FROM tvl_pch_widgets)
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(q ${ARG_QT})
    target_link_libraries(${name} PUBLIC Qt6::${q})
  endforeach()
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  target_compile_definitions(${name} PUBLIC TVL_VERSION="${PROJECT_VERSION}"
    TVL_VERSION_MAJOR=${PROJECT_VERSION_MAJOR} TVL_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    TVL_VERSION_PATCH=${PROJECT_VERSION_PATCH})
  set_property(GLOBAL APPEND PROPERTY TVL_LIBRARIES ${name})
endfunction()
