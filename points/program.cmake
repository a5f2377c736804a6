# How the manual page, the packages and the installer describe chaos_points,
# and what the tests take it for (cmake/programs.cmake reads this).
# "the Sierpinski triangle by the chaos game, SHORT"
set(SHORT "in dots")
# The colour the triangle is filled with.
set(FILL white)
# "... jumps halfway towards a randomly chosen corner, MARKS"
set(MARKS "plotting a black dot at every point it lands on; the dots build up the Sierpinski pattern.")
# What its picture is made of: the end-to-end tests that read the window
# back take this program as CHAOS_DRAWS_DOTS (tests/e2e/CMakeLists.txt).
set(DRAWS dots)
