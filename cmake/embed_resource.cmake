# Turns the icon PNG into resource 101 of the program.
file(READ ${INPUT} bytes HEX)
string(LENGTH "${bytes}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," array "${bytes}")
file(WRITE ${OUTPUT} "// Generated from data/brakka.png: the program's resources.\n"
  "#include \"kit/kit.h\"\n\n"
  "namespace {\nconst unsigned char kIcon[${size}] = {${array}};\n}\n\n"
  "const unsigned char* FindProgramResource(int id, std::size_t* size) {\n"
  "    if (id != 101) {\n        return nullptr;\n    }\n"
  "    *size = sizeof kIcon;\n    return kIcon;\n}\n")
