# Gives the embedded cosmetic scripts a namespace of their own, so their
# header never collides with the other page scripts' header.
file(READ "${IN}" body)
string(REPLACE "page_scripts_embedded" "velmoray_scripts_embedded" body "${body}")
file(WRITE "${OUT}.tmp" "${body}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
