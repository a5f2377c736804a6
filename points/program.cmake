# How the manual page, the packages and the installer describe chaos_points
# (cmake/programs.cmake reads this).
# "the Sierpinski triangle by the chaos game, SHORT"
set(SHORT "in dots")
# The colour the triangle is filled with.
set(FILL white)
# "... jumps halfway towards a randomly chosen corner, MARKS"
set(MARKS "plotting a black dot at every point it lands on; the dots build up the Sierpinski pattern.")
