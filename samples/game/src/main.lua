-- Placeholder entry: replaced by the sample game below.
release_print("sample game started")
