import { useEffect, useState } from "react";
import { type BiometricStatus, getBiometricStatus } from "./biometrics";

/** Null while the host is being asked, then the status; an answer after the component went is dropped. */
export function useBiometricStatus(): BiometricStatus | null {
  const [status, setStatus] = useState<BiometricStatus | null>(null);
  useEffect(() => {
    let shown = true;
    void getBiometricStatus().then((answer) => {
      if (shown) setStatus(answer);
    });
    return () => {
      shown = false;
    };
  }, []);
  return status;
}
