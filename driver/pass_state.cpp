// pass_state.cpp: storage for the program-wide pass state.

#include "driver/pass_state.h"

int32_t xp = 0;
int32_t yp = 0;
int32_t nmax = 0;
int32_t i = 0;
int32_t k = 0;
int16_t driver = 0;
int16_t mode = 0;
char answer = 0;
