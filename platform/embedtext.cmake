# Writes a C++ source that holds one text file as a string: cmake -DIN=... -DOUT=... -DNAME=... -P embedtext.cmake
file(READ "${IN}" content)
file(WRITE "${OUT}.tmp" "// Generated from ${IN}; do not edit.\nextern const char ${NAME}[];\nconst char ${NAME}[] = R\"VARDAMO_TEXT(${content})VARDAMO_TEXT\";\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
