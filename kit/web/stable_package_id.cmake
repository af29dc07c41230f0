# Gives the packed data files an id made from their own bytes rather than the packer's random
# one, so that the same data gives the same page. cmake -DDATA=... -DLOADER=... -P this file
file(SHA256 ${DATA} digest)
string(SUBSTRING "${digest}" 0 8 a)
string(SUBSTRING "${digest}" 8 4 b)
string(SUBSTRING "${digest}" 12 4 c)
string(SUBSTRING "${digest}" 16 4 d)
string(SUBSTRING "${digest}" 20 12 e)
file(READ ${LOADER} loader)
string(REGEX REPLACE "\"package_uuid\": \"[0-9a-f-]*\"" "\"package_uuid\": \"${a}-${b}-${c}-${d}-${e}\""
       loader "${loader}")
file(WRITE ${LOADER} "${loader}")
