# How the manual page, the packages and the installer describe chaos_points,
# and what the tests take it for (read by cmake/programs.cmake and by
# scripts/packages.sh's chaos_program_fact).
# "the Sierpinski triangle by the chaos game, SHORT"
set(SHORT "in dots")
# The colour of its marks and of the triangle's fill; the icons are drawn in
# both (scripts/icons.py).
set(INK black)
set(FILL white)
# "... jumps halfway towards a randomly chosen corner, MARKS"
set(MARKS "plotting a black dot at every point it lands on; the dots build up the Sierpinski pattern.")
# What its picture is made of: the end-to-end tests that read the window
# back take this program as CHAOS_DRAWS_DOTS (tests/e2e/CMakeLists.txt).
set(DRAWS dots)
# How many jumps its screenshot shows (scripts/screenshots.py): 50000 dots
# show the pattern.
set(SHOT_JUMPS 50000)
