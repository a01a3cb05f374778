# gateway tests
