# Writes OUTPUT as the kernel-side math, the lens model header and the body of gaussianblur.cl.
file(READ ${MATH} math)
file(READ ${HEAD} head)
file(READ ${BODY} body)
file(WRITE ${OUTPUT} "${math}${head}${body}")
