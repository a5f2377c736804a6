# How the manual page, the packages and the installer describe chaos_lines,
# and what the tests take it for (read by cmake/programs.cmake and by
# scripts/packages.sh's chaos_program_fact).
# "the Sierpinski triangle by the chaos game, SHORT"
set(SHORT "as one path")
# The colour of its marks and of the triangle's fill; the icons are drawn in
# both (scripts/icons.py).
set(INK yellow)
set(FILL red)
# "... jumps halfway towards a randomly chosen corner, MARKS"
set(MARKS "drawing a yellow line from each point to the next; the walk's corners lie 10 pixels right of the frame's (the top two also 10 pixels lower), so part of the path runs outside the frame.")
# What its picture is made of: the end-to-end tests that read the window
# back take this program as CHAOS_DRAWS_PATH (tests/e2e/CMakeLists.txt).
set(DRAWS path)
# How many jumps its screenshot shows (scripts/screenshots.py): a few
# hundred lines still show the path (thousands cover the whole triangle).
set(SHOT_JUMPS 300)
