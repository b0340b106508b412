# cmake -DIN=<light layout> -DOUT=<dark layout> -P recolour.cmake
# Turns a light layout into the dark skin's: every colour of the light
# palette is swapped for its dark counterpart in one pass.
set(PAIRS
  FFDEE1E6 FF202124   FFFFFFFF FF35363A   FF202124 FFE8EAED   FF3C4043 FFDADCE0
  FF5F6368 FF9AA0A6   FFDADCE0 FF4A4C50   FFF1F3F4 FF292A2D   FFC4C7CC FF5F6368
  FFE8EAED FF3C4043   FF1A73E8 FF8AB4F8   FF1557B0 FFAECBFA   FF174EA6 FFD2E3FC)
file(READ ${IN} text)
list(LENGTH PAIRS n)
math(EXPR last "${n} - 1")
# First to placeholders, then to the dark colours, so no colour is swapped twice.
foreach(i RANGE 0 ${last} 2)
  list(GET PAIRS ${i} from)
  string(REPLACE "#${from}" "#@${i}@" text "${text}")
endforeach()
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET PAIRS ${j} to)
  string(REPLACE "#@${i}@" "#${to}" text "${text}")
endforeach()
file(WRITE ${OUT} "${text}")
