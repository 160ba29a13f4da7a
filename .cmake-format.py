# cmake-format's settings for every CMake file of the tree (make lint checks them).
with section("format"):
    line_width = 100
    tab_size = 2
    dangle_parens = False
    max_subgroups_hwrap = 3
    max_pargs_hwrap = 8

with section("markup"):
    # Comments are prose: keep them as written.
    enable_markup = False

with section("lint"):
    # Variables local to a file or function are lower case here, as in CMake's own modules.
    disabled_codes = ["C0103"]
