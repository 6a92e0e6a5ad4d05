# Writes OUTPUT as the lens model header followed by the body of gaussianblur.cl.
file(READ ${HEAD} head)
file(READ ${BODY} body)
file(WRITE ${OUTPUT} "${head}${body}")
